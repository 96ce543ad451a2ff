// The format language's directives, read only for the arguments they take:
// "%" then an optional "0", then "*" (an argument) or a written width
// (blanks and tabs, "-", "+", digits), then an optional "l", then the
// conversion. A character that is no conversion there ends the directive
// and is read again as format text; after "l" only a number conversion
// counts. "%%" is a literal "%".
#include "fuzz/FormatArguments.h"

#include <cstring>

namespace velkor::fuzz {

std::vector<ArgumentKind> argumentsAskedFor(const char* format) {
  std::vector<ArgumentKind> asked;
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    ++p;
    if (*p == '0') ++p;
    if (*p == '*') {
      asked.push_back(ArgumentKind::Width);
      ++p;
    } else {
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == '-') ++p;
      if (*p == '+') ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    const bool wide = *p == 'l';
    if (wide) ++p;
    if (*p != 0 && std::strchr("dixXp", *p) != nullptr) {
      asked.push_back(wide ? ArgumentKind::Int64 : ArgumentKind::Int32);
      ++p;
    } else if (!wide && *p != 0 && std::strchr("sa", *p) != nullptr) {
      asked.push_back(ArgumentKind::Text);
      ++p;
    } else if (!wide && *p == 'S') {
      asked.push_back(ArgumentKind::WideText);
      ++p;
    } else if (!wide && (*p == 'c' || *p == 'r')) {
      asked.push_back(ArgumentKind::Int32);
      ++p;
    } else if (!wide && (*p == 'g' || *p == 'G')) {
      asked.push_back(ArgumentKind::Guid);
      ++p;
    }
  }
  return asked;
}

}  // namespace velkor::fuzz
