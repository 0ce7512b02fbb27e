// The standard exception classes keep their message in the library's reference-counted
// string. Its few members they call are instantiated here, so that the linker takes
// them from this file instead of the library's object that instantiates the whole of
// that string (and, through it, random_device and the other string's members too):
// about 70 KB of the executable. Built with the reference-counted string as
// std::string; the exception classes behave exactly as before.
#include <string>

namespace std {
template basic_string<char>::_Rep* basic_string<char>::_Rep::_S_create(size_t, size_t,
                                                                       const allocator<char>&);
template void basic_string<char>::_Rep::_M_destroy(const allocator<char>&) throw();
template void basic_string<char>::_Rep::_M_dispose(const allocator<char>&);
template char* basic_string<char>::_Rep::_M_clone(const allocator<char>&, size_t);
template char* basic_string<char>::_S_construct(size_t, char, const allocator<char>&);
template void basic_string<char>::swap(basic_string<char>&);
template basic_string<char>& basic_string<char>::assign(const basic_string<char>&);
} // namespace std
