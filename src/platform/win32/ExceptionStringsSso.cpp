// The other half of ExceptionStrings.cpp: the two members of the short-string-optimised
// std::string that the exception classes' message conversions call, instantiated here
// so that the library's object instantiating all of that string stays out as well.
#include <string>

namespace std::__cxx11 {
template char* basic_string<char>::_M_create(size_t&, size_t);
template void basic_string<char>::_M_assign(const basic_string<char>&);
} // namespace std::__cxx11
