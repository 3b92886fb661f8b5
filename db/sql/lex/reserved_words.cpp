// The reserved-word table and its lookup (a sorted index built once).
#include "db/sql/lex/reserved_words.h"

#include <algorithm>
#include <utility>

namespace db {

// A word's position is its id, so an entry may only change place together with its constant in
// TReservedWordId. More words than kReservedWordCount do not compile, but fewer do: the places
// left over would hold empty strings, and a lookup of "" would then succeed.
const std::array<std::string_view, kReservedWordCount> ReservedWords = {
    /*   0 */ "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS",
    /*  10 */ "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH",
    /*  20 */ "BY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH",
    /*  30 */ "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    /*  40 */ "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    /*  50 */ "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    /*  60 */ "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN",
    /*  70 */ "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE",
    /*  80 */ "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND",
    /*  90 */ "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR",
    /* 100 */ "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT",
    /* 110 */ "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION", "JOIN", "KEY", "LANGUAGE",
    /* 120 */ "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY",
    /* 130 */ "MIN", "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT",
    /* 140 */ "NO", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",
    /* 150 */ "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION",
    /* 160 */ "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES",
    /* 170 */ "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION",
    /* 180 */ "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL", "SQLCODE",
    /* 190 */ "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP",
    /* 200 */ "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE",
    /* 210 */ "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES",
    /* 220 */ "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR",
    /* 230 */ "ZONE", "PASSWORD", "BLOBCOMPRESSIONLEVEL", "BLOBBLOCKSIZE", "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM",
    /* 240 */ "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "QUARTER",
    /* 250 */ "WEEKDAY", "DAYOFWEEK", "DAYNAME", "MONTHNAME", "MSECOND", "ABS", "CEILING", "CEIL", "FLOOR", "MOD",
    /* 260 */ "POWER", "POW", "RANDOM", "RAND", "ROUND", "SIGN", "TRUNCATE", "TRUNC", "SHL", "SHR",
    /* 270 */ "XOR", "HEX",};

namespace {

// (word, id) sorted by word, for the binary search.
using TReservedIndex = std::array<std::pair<std::string_view, std::uint16_t>, kReservedWordCount>;

// Pairs each word with its id before sorting, so the id survives the move: "ABS" has id 255 but
// sorts to the front, ahead of "ABSOLUTE" with id 0.
TReservedIndex BuildReservedIndex() {
  TReservedIndex index{};
  for (std::uint16_t id = 0; id < kReservedWordCount; ++id) index[id] = {ReservedWords[id], id};
  // Pairs compare by word first and by id only for equal words. The lookup relies on this byte
  // order, so both must use the same comparison.
  std::sort(index.begin(), index.end());
  return index;
}

}  // namespace

// Bisects the sorted index for the first entry not less than the word, then checks for equality.
// "TABLES" lands on "TEMPORARY", differs, and gives kReservedWordCount. The caller must fold case
// first: "abs" sorts after every upper-case word and is not found.
std::uint16_t LookupReservedWord(std::string_view upperWord) {
  // Built on the first call and then only read; C++ makes this initialization happen once even
  // when threads call together.
  static const TReservedIndex index = BuildReservedIndex();
  const auto it = std::lower_bound(index.begin(), index.end(), upperWord,
                                   [](const auto& entry, std::string_view word) { return entry.first < word; });
  // The end test must come first, since a word beyond the last entry leaves nothing to
  // dereference.
  return it != index.end() && it->first == upperWord ? it->second : kReservedWordCount;
}

// The type is tested first, so an identifier or a literal fails whatever its ReservedWord holds.
// For a SELECT token, id 180 and kReservedWordCount give true and 90 gives false. A failed
// LookupReservedWord result passed on as `id` therefore acts as the wildcard, so check it before.
bool IsReservedWord(const TToken& token, std::uint16_t id) {
  return token.TokenType == tktReservedWord && (token.ReservedWord == id || id == kReservedWordCount);
}

}  // namespace db
