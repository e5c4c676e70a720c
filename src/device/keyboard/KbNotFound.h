#pragma once
// Why a keyboard driver's last search accepted no keyboard, as front ends name it.
#include <string_view>

namespace varnel {

struct KbNotFound {
  bool mediaOnly = false;       // only the consumer-control interface was there
  bool codeReadFailed = false;  // the keyboard did not give its identification code
  bool codeMismatch = false;    // it gave another code than the configured one
};

// The reason in words; empty when none of them holds.
inline std::string_view KbNotFoundText(const KbNotFound& why) {
  if (why.mediaOnly)
    return "only the keyboard's consumer-control interface is there (it is connected through its "
           "wireless path)";
  if (why.codeReadFailed) return "the keyboard did not give its identification code";
  if (why.codeMismatch) return "the keyboard's identification code is not the configured one";
  return {};
}

}  // namespace varnel
