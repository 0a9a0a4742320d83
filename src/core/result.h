#pragma once
// The outcome of an operation that can fail in a way the user is told about: its value, or the
// complete user-facing sentence that says what was not done. Host commands turn it into their
// wire reply (CommandResult::from); everything below them passes it up as it is.
//
//   Result<Database> opened = open_local_database(path);
//   if (!opened) return fail(opened.error());
//   Result<> done = restore(...);   // no value: success, or the sentence
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrabel {

// The sentence of a failure, on its way into a Result.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The sentence; only when !ok().
  const std::string& error() const& { return std::get<1>(state_).message; }
  std::string&& error() && { return std::move(std::get<1>(state_).message); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const std::string& error() const& { return failure_; }
  std::string&& error() && { return std::move(failure_); }

 private:
  std::string failure_;
  bool failed_ = false;
};

}  // namespace ostrabel
