/*
 * Reads the file chooser's test answer. The setting gives the answers file only under automation,
 * and each reading takes that file's text anew, so a test can change the answer between readings.
 */
#include "platform/test_file_choice.h"

#include <fstream>
#include <iterator>
#include <string>

namespace ostrabel {

std::optional<std::filesystem::path> test_file_choice_setting(bool automation, const EnvLookup& env) {
  if (!automation) return std::nullopt;
  std::optional<std::string> answers = env("OSTRABEL_TEST_FILE_CHOICE");
  if (!answers) return std::nullopt;
  return std::filesystem::path(*answers);
}

std::optional<std::filesystem::path> read_test_file_choice(const std::filesystem::path& answers) {
  std::ifstream in(answers, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Only an absolute path counts; a relative path, or a file holding nothing but line ends, gives
  // no answer.
  if (text.empty() || text.front() != '/') return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace ostrabel
