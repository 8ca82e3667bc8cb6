#pragma once
// Text typed into a control, or given on the command line, as a number: a decimal number as the
// controls hold it, blanks around it and a leading plus sign allowed. Anything else is a
// conversion error (std::invalid_argument) that reaches the general error report.

#include <string>

#include "core/Records.h"

namespace lumbrevia {

Real TextToReal(const std::string& text);
int TextToInteger(const std::string& text);

}  // namespace lumbrevia
