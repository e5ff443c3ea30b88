/*
 * Gives the storage layer typed names for the plain integers that SQLite's C interface takes and
 * returns. Result holds primary codes, ExtendedResult the finer codes built on them, and the
 * remaining types cover column types, open flags and threading modes. Because the values pass to
 * and from the library by cast, a number may not be changed or reused for something else.
 */
#pragma once
// Result, type and flag enumerations of the SQLite binding. Every value equals SQLite's own.
#include <cstdint>
#include <string>

namespace SQLiteHelper {

// Row and Done are not failures: sqlite3_step answers Row when a row is ready and Done when the
// statement has finished, so comparing a step's result with OK alone would take success for an
// error.
enum class Result : std::int32_t {
  OK = 0,
  Error = 1,
  Internal = 2,
  Perm = 3,
  Abort = 4,
  Busy = 5,
  Locked = 6,
  NoMem = 7,
  ReadOnly = 8,
  Interrupt = 9,
  IOError = 10,
  Corrupt = 11,
  NotFound = 12,
  Full = 13,
  CannotOpen = 14,
  LockErr = 15,
  Empty = 16,
  SchemaChngd = 17,
  TooBig = 18,
  Constraint = 19,
  Mismatch = 20,
  Misuse = 21,
  NotImplementedLFS = 22,
  AccessDenied = 23,
  Format = 24,
  Range = 25,
  NonDBFile = 26,
  Notice = 27,
  Warning = 28,
  Row = 100,
  Done = 101,
};

// The low byte is the primary Result and the higher bits number the detail. ConstraintUnique is
// 2067 = 8 * 256 + 19, so 2067 & 255 gives 19, Constraint.
enum class ExtendedResult : std::int32_t {
  IOErrorRead = 266,
  IOErrorShortRead = 522,
  IOErrorWrite = 778,
  IOErrorFsync = 1034,
  IOErrorDirFSync = 1290,
  IOErrorTruncate = 1546,
  IOErrorFStat = 1802,
  IOErrorUnlock = 2058,
  IOErrorRdlock = 2314,
  IOErrorDelete = 2570,
  IOErrorBlocked = 2826,
  IOErrorNoMem = 3082,
  IOErrorAccess = 3338,
  IOErrorCheckReservedLock = 3594,
  IOErrorLock = 3850,
  IOErrorClose = 4106,
  IOErrorDirClose = 4362,
  IOErrorSHMOpen = 4618,
  IOErrorSHMSize = 4874,
  IOErrorSHMLock = 5130,
  IOErrorSHMMap = 5386,
  IOErrorSeek = 5642,
  IOErrorDeleteNoEnt = 5898,
  IOErrorMMap = 6154,
  LockedSharedcache = 262,
  BusyRecovery = 261,
  CannottOpenNoTempDir = 270,
  CannotOpenIsDir = 526,
  CannotOpenFullPath = 782,
  CorruptVTab = 267,
  ReadonlyRecovery = 264,
  ReadonlyCannotLock = 520,
  ReadonlyRollback = 776,
  AbortRollback = 516,
  ConstraintCheck = 275,
  ConstraintCommitHook = 531,
  ConstraintForeignKey = 787,
  ConstraintFunction = 1043,
  ConstraintNotNull = 1299,
  ConstraintPrimaryKey = 1555,
  ConstraintTrigger = 1811,
  ConstraintUnique = 2067,
  ConstraintVTab = 2323,
  NoticeRecoverWAL = 283,
  NoticeRecoverRollback = 539,
};

// A column's storage class, as sqlite3_column_type answers.
enum class DataType : std::int32_t {
  Integer = 1,
  Real = 2,
  Text = 3,
  Blob = 4,
  Null = 5,
};

enum class SQLiteOpenFlags : std::int32_t {
  ReadOnly = 1,
  ReadWrite = 2,
  Create = 4,
  NoMutex = 32768,
  FullMutex = 65536,
  SharedCache = 131072,
  PrivateCache = 262144,
  ProtectionComplete = 1048576,
  ProtectionCompleteUnlessOpen = 2097152,
  // Equals ProtectionComplete | ProtectionCompleteUnlessOpen (1048576 + 2097152), so testing one
  // of those bits alone also matches this value.
  ProtectionCompleteUntilFirstUserAuthentication = 3145728,
  ProtectionNone = 4194304,
};

// A scoped enum has no built-in |, so this combines flags without losing the type: ReadWrite |
// Create is 2 | 4 = 6.
constexpr SQLiteOpenFlags operator|(SQLiteOpenFlags a, SQLiteOpenFlags b) {
  return static_cast<SQLiteOpenFlags>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

// These are alternatives, not bits: Serialized is 3 but does not mean SingleThread and MultiThread
// together.
enum class ConfigOption : std::int32_t {
  SingleThread = 1,
  MultiThread = 2,
  Serialized = 3,
};

// The enumerator's name ("CannotOpen"); a value outside the enumeration gives its decimal number.
std::string ResultName(Result result);

}  // namespace SQLiteHelper
