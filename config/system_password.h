// A user's password checked by the system's own authentication (PAM, service "datrel"), so
// that Datrel keeps no passwords: a signature is given only by the person whose account it is.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace datrel {

inline constexpr std::string_view kPamService = "datrel";

// Whether `password` is the password of `login` and the account may be used now. A wrong
// password or an account that may not log in fails as refused, with the system's reason; a
// missing service or another failure of the system's authentication as I/O.
Status CheckSystemPassword(std::string_view login, std::string_view password);

}  // namespace datrel
