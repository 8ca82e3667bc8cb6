#pragma once
// Code page 932 (Shift JIS), the encoding of the files mills keep and of JWC texts. Texts live
// in UTF-8 inside the program and are converted only at the file boundary.

#include <string>

namespace lumbrevia {

// UTF-8 to code page 932; a character the code page lacks becomes '?'.
std::string ToCp932(const std::string& utf8);

// Code page 932 to UTF-8; an invalid byte becomes U+FFFD.
std::string FromCp932(const std::string& cp932);

}  // namespace lumbrevia
