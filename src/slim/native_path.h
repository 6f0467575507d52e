// File names of POSIX systems are bytes; inside, a path is UTF-16 like any other. Valid UTF-8
// becomes its characters, and every other byte b the lone surrogate U+DC00 + b, which no
// valid text holds, so that each name comes back as exactly the bytes it was given.
#pragma once
#include <string>
#include <string_view>

std::u16string path_from_native(std::string_view bytes);
std::string native_path(std::u16string_view path);
