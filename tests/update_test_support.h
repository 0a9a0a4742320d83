#pragma once
// Test-time signing keys (Debian's minisign), the loopback HTTPS stand-in of the update service
// (tools/update_server.mjs, its certificate made by openssl at test time) and files.
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "backup_test_support.h"

namespace ostrabel::testing_support {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating zero
  return text;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline void run_or_throw(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A minisign key pair made for this test, without a password.
class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    run_or_throw("minisign -G -f -W -p " + quoted(folder_ / "key.pub") + " -s " + quoted(folder_ / "key.sec") +
                 " >/dev/null");
  }
  // Base64 of the public key file, as the updater settings hold it.
  std::string pubkey() const { return base64(read_bytes(folder_ / "key.pub")); }
  // Base64 of the signature file of `file`, as a manifest holds it. `legacy` signs the file
  // itself ("Ed"), otherwise its BLAKE2b-512 hash ("ED").
  std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const {
    const auto signature = folder_ / "last.minisig";
    run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(folder_ / "key.sec") + " -m " +
                 quoted(file) + " -x " + quoted(signature) + " -t '" + trusted_comment + "' >/dev/null");
    return base64(read_bytes(signature));
  }

 private:
  std::filesystem::path folder_;
};

// The update service stand-in on 127.0.0.1, serving the files of `root`.
class UpdateServer {
 public:
  explicit UpdateServer(const std::filesystem::path& folder) : root_(folder / "www"), certs_(folder / "certs") {
    std::filesystem::create_directories(root_);
    run_or_throw(std::string(OSTRABEL_SOURCE_DIR) + "/tools/make_test_cert.sh " + quoted(certs_));
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const std::string script = std::string(OSTRABEL_SOURCE_DIR) + "/tools/update_server.mjs";
      const std::string root = root_.string(), cert = (certs_ / "server.pem").string(),
                        key = (certs_ / "server.key").string();
      ::execlp("node", "node", script.c_str(), "--root", root.c_str(), "--cert", cert.c_str(), "--key", key.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.starts_with("listening ")) throw std::runtime_error("the update server did not start: " + line);
    port_ = std::stoi(line.substr(10));
  }
  ~UpdateServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path ca_file() const { return certs_ / "ca.pem"; }
  void put(const std::string& name, std::string_view bytes) const { write_bytes(root_ / name, bytes); }

 private:
  std::filesystem::path root_, certs_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace ostrabel::testing_support
