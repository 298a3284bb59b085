// The person at the keyboard as the operating system knows them: the login and full name from
// the system's account database (so central directories work through the system's own
// services) and the groups they belong to, which the site policy turns into roles.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace datrel {

struct SystemUser {
  uid_t uid = 0;
  std::string login;
  std::string fullName;             // the account's name field up to its first ','; may be empty
  std::vector<std::string> groups;  // every group, the primary one included

  bool InGroup(std::string_view group) const;
  // "Ada Lovelace (ada)", or the login alone when there is no full name.
  std::string ShownName() const;
};

// The user this process runs as (its real user id).
Result<SystemUser> CurrentSystemUser();

// Any account by its login; fails as usage for a login the database does not know.
Result<SystemUser> SystemUserNamed(std::string_view login);

// This machine's name; "localhost" when it has none.
std::string HostName();

}  // namespace datrel
