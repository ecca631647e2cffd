// Makes a chosen `new (std::nothrow)` of the calling thread answer null, for
// tests of what code does when memory runs out. Linking this unit replaces
// the nothrow forms of operator new and new[] in the test program; while
// nothing is armed they allocate as usual.
#pragma once

namespace kvtest {

// From now on, the n-th nothrow allocation of this thread answers null
// (counting from 1); 0 disarms.
void FailNthNothrowNew(unsigned n);
// Whether the armed allocation has failed since FailNthNothrowNew.
bool NothrowNewFailed();

}  // namespace kvtest
