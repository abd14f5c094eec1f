// The one call that "domain to ASCII" makes into UTS #46. Each platform supplies it in its own
// file: ICU here (idna_icu.cpp); a Windows build can answer it with IdnToAscii instead.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Unicode ToASCII (https://www.unicode.org/reports/tr46/#ToASCII) of a UTF-8 domain, with the
// options https://url.spec.whatwg.org/#concept-domain-to-ascii passes when beStrict is false:
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional_Processing=false, VerifyDnsLength=false, IgnoreInvalidPunycode=false.
// Appends the result to `out` and returns true; on failure returns false and leaves `out` as it
// was. Ill-formed UTF-8 fails: it would decode to U+FFFD, which ToASCII rejects.
[[nodiscard]] bool unicode_to_ascii(std::string_view domain, std::string& out);

}  // namespace url::detail
