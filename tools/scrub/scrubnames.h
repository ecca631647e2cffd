// Small text helpers of the uninstaller, for either character type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvscrub {

template <class C>
C Upper(C c) {
  return (c >= C('a') && c <= C('z')) ? static_cast<C>(c - 32) : c;
}

template <class C>
std::basic_string<C> UpperCase(std::basic_string<C> s) {
  for (C& c : s) c = Upper(c);
  return s;
}

// Equality without case (ASCII letters fold, as the system's ids and names).
template <class C>
bool SameNoCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

template <class C>
bool StartsNoCase(std::basic_string_view<C> text, std::basic_string_view<C> prefix) {
  return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

// Splits at every separator, keeping empty pieces.
template <class C>
std::vector<std::basic_string<C>> SplitAt(std::basic_string_view<C> text, C separator) {
  std::vector<std::basic_string<C>> out;
  size_t at = 0;
  while (true) {
    size_t end = text.find(separator, at);
    if (end == std::basic_string_view<C>::npos) end = text.size();
    out.emplace_back(text.substr(at, end - at));
    if (end == text.size()) break;
    at = end + 1;
  }
  return out;
}

// The text of a possibly null, NUL-ended pointer.
template <class C>
std::basic_string<C> TextAt(const C* p) {
  return p ? std::basic_string<C>(p) : std::basic_string<C>();
}

}  // namespace kvscrub
