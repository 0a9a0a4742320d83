/*
 * Tells whether an open SQLite connection's file is damaged. means_damage reduces a result code to
 * its primary code and tests it for "not a database" or "corrupt". database_damage runs a quick
 * check that stops at one finding, and returns damage as text. Any other failure is thrown as
 * DbError.
 */
#include "core/database_health.h"

#include <memory>

#include "core/local_database.h"

namespace ostrabel {

bool means_damage(int result_code) {
  // The low byte is the primary code, so an extended code such as 267 still counts: 267 & 0xff =
  // 11, which is corrupt.
  const int primary = result_code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::optional<std::string> database_damage(sqlite3* db) {
  // One finding is enough to name the cause; the check stops there.
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) {
    if (means_damage(rc)) return std::string(sqlite3_errmsg(db));
    throw DbError(sqlite3_errmsg(db));
  }
  rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string finding = text ? text : "";
    if (finding == "ok") return std::nullopt;
    // "*** in database main ***" heads the findings; the lines after it name the damage.
    constexpr std::string_view kHeading = "*** in database main ***\n";
    if (finding.starts_with(kHeading)) finding.erase(0, kHeading.size());
    // Each line break becomes "; " so the findings fit on one line: "a\nb" becomes "a; b".
    for (std::size_t at = finding.find('\n'); at != std::string::npos; at = finding.find('\n', at))
      finding.replace(at, 1, "; ");
    return finding.empty() ? std::string("the quick check failed") : finding;
  }
  if (rc == SQLITE_DONE) return std::nullopt;
  if (means_damage(rc) || means_damage(sqlite3_extended_errcode(db))) return std::string(sqlite3_errmsg(db));
  throw DbError(sqlite3_errmsg(db));
}

}  // namespace ostrabel
