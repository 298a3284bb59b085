// How an operation ended: done, or failed with a kind and a text for the operator. The kind
// decides what a caller does next (retry, tell the user to check the cable, exit status); the
// text is what the operator reads.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace datrel {

enum class FailureKind {
  Io,         // a file, folder, device or database could not be used
  Format,     // bytes that are not what they claim to be (a file, a record, a workbook)
  Protocol,   // the logger answered with something the exchange cannot use
  Timeout,    // the logger did not answer in time
  Refused,    // the logger said no, or a value is outside what the logger takes
  Cancelled,  // the operator stopped it or answered No
  Usage,      // the request cannot be understood (an unknown option, a value that is no number)
};

// A short name for logs and scripts.
constexpr const char* KindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Io: return "io";
    case FailureKind::Format: return "format";
    case FailureKind::Protocol: return "protocol";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Refused: return "refused";
    case FailureKind::Cancelled: return "cancelled";
    case FailureKind::Usage: return "usage";
  }
  return "failed";
}

struct Failure {
  FailureKind kind;
  std::string text;
  // What lay under it, for the trace and the diagnostics, where the operator's text is a fixed
  // one that does not say it; may be empty.
  std::string detail = {};
};

// The outcome of an operation that gives nothing back.
class Status {
 public:
  Status() = default;  // done
  Status(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure is a status
  static Status Done() { return {}; }
  static Status Failed(FailureKind kind, std::string text = {}, std::string detail = {}) {
    return Failure{kind, std::move(text), std::move(detail)};
  }

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  // Only for a failed status.
  FailureKind kind() const { return failure_->kind; }
  const std::string& text() const {
    static const std::string kNone;
    return failure_ ? failure_->text : kNone;
  }
  const std::string& detail() const {
    static const std::string kNone;
    return failure_ ? failure_->detail : kNone;
  }
  bool Is(FailureKind kind) const { return failure_ && failure_->kind == kind; }
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  std::optional<Failure> failure_;
};

// A value, or the failure that kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: a value is a result
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT: so is a failure

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Only for a failed result.
  const Failure& failure() const { return std::get<Failure>(state_); }
  Status status() const { return ok() ? Status::Done() : Status(failure()); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace datrel
