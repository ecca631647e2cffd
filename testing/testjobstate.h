// The job state double under the name the command and font tests use: one
// class serves both, made with the id the test registers it under.
#pragma once

#include "testing/chainjobstate.h"

using TestJobState = ChainJobState;
