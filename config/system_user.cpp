/*
 * Looks up an account in the system databases and gathers its login, full name and group names.
 * Both public lookups go through Lookup, which fetches the passwd entry and hands it to FromPasswd
 * for conversion. The C library places the strings of an entry in a caller's buffer, so they are
 * copied into the SystemUser before that buffer goes away.
 */
#include "config/system_user.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace datrel {
namespace {

// The buffer the reentrant lookups fill; they say ERANGE while it is too small.
template <typename Lookup>
int WithBuffer(std::vector<char>& buffer, Lookup lookup) {
  // The size grows fourfold from 1024 to 4096 and onward up to 1048576 bytes; if that is still too
  // small, ERANGE is returned to the caller.
  buffer.resize(1024);
  for (;;) {
    const int error = lookup(buffer);
    if (error != ERANGE || buffer.size() >= (1u << 20)) return error;
    buffer.resize(buffer.size() * 4);
  }
}

Result<SystemUser> FromPasswd(const passwd& entry) {
  SystemUser user;
  user.uid = entry.pw_uid;
  user.login = entry.pw_name != nullptr ? entry.pw_name : "";
  const std::string_view gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
  // The full name is the part before the first comma: "Full Name,Room 4" gives "Full Name". With
  // no comma the whole field is kept.
  user.fullName = std::string(gecos.substr(0, gecos.find(',')));

  std::vector<gid_t> ids(32);
  for (;;) {
    int count = static_cast<int>(ids.size());
    // On success count is the number of groups found, so the vector is cut to it. The primary
    // group is passed in and is part of the list.
    if (::getgrouplist(entry.pw_name, entry.pw_gid, ids.data(), &count) >= 0) {
      ids.resize(static_cast<std::size_t>(count));
      break;
    }
    // Too small: count now holds what is needed.
    if (count <= static_cast<int>(ids.size()) || count > 65536) {
      return Failure{FailureKind::Io, "The groups of " + user.login + " cannot be read."};
    }
    ids.resize(static_cast<std::size_t>(count));
  }
  std::vector<char> buffer;
  // One buffer serves all the groups, so each name is copied before the next lookup overwrites it.
  for (const gid_t id : ids) {
    group g{};
    group* found = nullptr;
    const int error = WithBuffer(buffer, [&](std::vector<char>& b) {
      return ::getgrgid_r(id, &g, b.data(), b.size(), &found);
    });
    // A group without a name in the database cannot be named by a policy either.
    if (error == 0 && found != nullptr && found->gr_name != nullptr) user.groups.emplace_back(found->gr_name);
  }
  return user;
}

Result<SystemUser> Lookup(bool byName, uid_t uid, const std::string& login) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer;
  const int error = WithBuffer(buffer, [&](std::vector<char>& b) {
    return byName ? ::getpwnam_r(login.c_str(), &entry, b.data(), b.size(), &found)
                  : ::getpwuid_r(uid, &entry, b.data(), b.size(), &found);
  });
  if (error != 0) {
    return Failure{FailureKind::Io, "The account database cannot be read: " + std::string(std::strerror(error))};
  }
  // The reentrant calls report an absent entry as success with a null result, which is why this is
  // tested apart from error.
  if (found == nullptr) {
    if (byName) return Failure{FailureKind::Usage, "There is no user " + login + "."};
    return Failure{FailureKind::Io, "User id " + std::to_string(uid) + " has no account."};
  }
  // entry points into buffer, so the conversion has to happen before this function returns.
  return FromPasswd(entry);
}

}  // namespace

bool SystemUser::InGroup(std::string_view group) const {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string SystemUser::ShownName() const {
  return fullName.empty() ? login : fullName + " (" + login + ")";
}

// Uses the real user id, so a changed effective id does not alter who is reported.
Result<SystemUser> CurrentSystemUser() { return Lookup(false, ::getuid(), {}); }

Result<SystemUser> SystemUserNamed(std::string_view login) { return Lookup(true, 0, std::string(login)); }

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the array is offered, so the last zero stays as terminator even if the name
  // fills the rest.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace datrel
