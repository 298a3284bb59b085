/*
 * Asks PAM whether a login and password belong together and whether the account may be used now.
 * CheckSystemPassword starts a session, authenticates, then checks the account; PAM calls back
 * into Answer during this to obtain the password. The conversation data must outlive the session,
 * which the order of the local variables ensures.
 */
#include "config/system_password.h"

#include <security/pam_appl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace datrel {
namespace {

struct Conversation {
  std::string password;
  // The copy of the password goes with the check, whichever way it ends.
  ~Conversation() { std::fill(password.begin(), password.end(), '\0'); }
};

// Answers every prompt that hides its answer with the password, and nothing else.
int Answer(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  // The zeroed array leaves a null answer for prompts that are skipped, and makes each unfilled
  // entry well defined.
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  const std::string& password = static_cast<Conversation*>(data)->password;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
    // PAM frees each reply itself.
    replies[i].resp = strdup(password.c_str());
    // On failure PAM does not take over the array, so the answers made so far and the array itself
    // are freed here.
    if (replies[i].resp == nullptr) {
      for (int j = 0; j < i; ++j) std::free(replies[j].resp);
      std::free(replies);
      return PAM_BUF_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// Keeps the latest result code because both pam_end and pam_strerror need it. Start must succeed
// before Authenticate or Account is called.
class PamSession {
 public:
  ~PamSession() {
    if (handle_ != nullptr) pam_end(handle_, last_);
  }
  int Start(const std::string& login, pam_conv* conversation) {
    return last_ = pam_start(std::string(kPamService).c_str(), login.c_str(), conversation, &handle_);
  }
  int Authenticate() { return last_ = pam_authenticate(handle_, PAM_DISALLOW_NULL_AUTHTOK); }
  int Account() { return last_ = pam_acct_mgmt(handle_, PAM_DISALLOW_NULL_AUTHTOK); }
  std::string Reason() const { return handle_ != nullptr ? pam_strerror(handle_, last_) : "no authentication"; }

 private:
  pam_handle_t* handle_ = nullptr;
  int last_ = PAM_SUCCESS;
};

}  // namespace

Status CheckSystemPassword(std::string_view login, std::string_view password) {
  // Answer copies the password as a C string, so "abc\0x" would be checked as "abc"; such input is
  // refused before PAM sees it.
  if (login.empty() || password.empty() || login.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos) {
    return Status::Failed(FailureKind::Refused, "The password is wrong.");
  }
  Conversation data{std::string(password)};
  pam_conv conversation{Answer, &data};
  // Declared last and so destroyed first: pam_end runs while the conversation and its password
  // still exist.
  PamSession session;
  if (session.Start(std::string(login), &conversation) != PAM_SUCCESS) {
    return Status::Failed(FailureKind::Io, "The system's authentication cannot be used: " + session.Reason() + ".");
  }
  switch (session.Authenticate()) {
    case PAM_SUCCESS:
      break;
    // These codes share one message, so the caller cannot tell an unknown login from a wrong
    // password.
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
      return Status::Failed(FailureKind::Refused, "The password is wrong.");
    default:
      return Status::Failed(FailureKind::Io, "The system's authentication failed: " + session.Reason() + ".");
  }
  // A correct password is not enough: an expired account, for example, is turned away at this
  // step.
  if (session.Account() != PAM_SUCCESS) {
    return Status::Failed(FailureKind::Refused, "The account may not be used now: " + session.Reason() + ".");
  }
  return Status::Done();
}

}  // namespace datrel
