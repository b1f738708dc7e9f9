#pragma once
// Names and texts as reports show them: a console line ends at a NUL, and control bytes would
// break or glue lines, so each shows as an escape ("\0", "\n", "\x1b") and the rest as it is.
#include <string_view>

#include "core/String.h"

String ReportText(std::string_view text);
