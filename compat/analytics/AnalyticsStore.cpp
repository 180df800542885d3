// Implements the SQLite store of unsent usage records. The store file is created exclusively by
// us, and an existing file is opened only when it is our own regular file with our header and
// schema, so no link or foreign file is ever written.

#include "AnalyticsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "compat/posix/AtomicFile.h"
#include "compat/posix/PosixIO.h"

namespace {

// Marks a database as ours in its header (offset 68), so a foreign database is never opened by SQLite.
constexpr uint32_t kApplicationId = 0x42725541;
constexpr char kSchema[] =
    "CREATE TABLE records (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, time INTEGER NOT NULL, "
    "product_id TEXT, product_version TEXT, product_build TEXT, product_edition TEXT, "
    "product_language TEXT, multi_session INTEGER NOT NULL, category TEXT, name TEXT, value REAL, "
    "property_index INTEGER, text TEXT)";
constexpr char kColumns[] =
    "kind, time, product_id, product_version, product_build, product_edition, product_language, "
    "multi_session, category, name, value, property_index, text";
// SQLite itself never follows a link at the store's path (nor at its journal's, which it opens
// with O_NOFOLLOW) and never creates the store: we do, exclusively.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE;
constexpr int kBusyTimeoutMs = 1000;

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* Get() const { return statement_; }
    bool IsValid() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsOwnRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// The SQLite file header with our application id.
bool HasOurHeader(int fd)
{
    static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    unsigned char header[100];
    if (pread(fd, header, sizeof header, 0) != ssize_t(sizeof header))
        return false;
    const uint32_t id =
        uint32_t(header[68]) << 24 | uint32_t(header[69]) << 16 | uint32_t(header[70]) << 8 | header[71];
    return std::memcmp(header, kMagic, sizeof kMagic) == 0 && id == kApplicationId;
}

// Exactly one schema object: our table, made by our statement.
bool HasOurSchema(sqlite3* db)
{
    Statement query(db, "SELECT type, name, sql FROM sqlite_master");
    if (!query.IsValid())
        return false;
    int rows = 0;
    bool ours = false;
    int step;
    while ((step = sqlite3_step(query.Get())) == SQLITE_ROW) {
        ++rows;
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(query.Get(), 2));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(query.Get(), 0));
        ours = sql != nullptr && type != nullptr && std::strcmp(type, "table") == 0 && std::strcmp(sql, kSchema) == 0;
    }
    return step == SQLITE_DONE && rows == 1 && ours;
}

bool Execute(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The files SQLite keeps beside a store: the rollback journal, the write-ahead log and its index.
constexpr const char* kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

// A sibling name that nothing uses yet: "<path>.<why>-<seconds>[-<n>]".
bool MoveAside(const std::string& path, const char* why, std::string& moved)
{
    const std::string stem = path + "." + why + "-" + std::to_string(time(nullptr));
    for (int n = 0; n < 1000; ++n) {
        moved = n == 0 ? stem : stem + "-" + std::to_string(n);
        const int error = PosixIO::RenameNoReplace(path, moved);
        if (error != EEXIST)
            return error == 0;
    }
    return false;
}

void Say(const std::string& text)
{
    std::fprintf(stderr, "usage store: %s\n", text.c_str());
}

// A journal or log at the store's side that is a link or not our own regular file would make
// SQLite fail every write (or use someone else's file): it is moved aside, never followed.
bool ClearForeignSidecars(const std::string& path)
{
    for (const char* suffix : kSidecarSuffixes) {
        const std::string sidecar = path + suffix;
        struct stat info;
        if (lstat(sidecar.c_str(), &info) != 0 || IsOwnRegularFile(info))
            continue;
        std::string moved;
        if (!MoveAside(sidecar, "refused", moved)) {
            Say(sidecar + " is not the store's own file and cannot be moved aside; the store is not used");
            return false;
        }
        Say(sidecar + " is not the store's own file; moved aside as " + moved);
    }
    return true;
}

// Keeps a damaged store, with the journals that belong to it, for inspection.
bool MoveDamagedStoreAside(const std::string& path)
{
    std::string moved;
    if (!MoveAside(path, "damaged", moved)) {
        Say(path + " is damaged and cannot be moved aside; the store is not used");
        return false;
    }
    for (const char* suffix : kSidecarSuffixes)
        PosixIO::RenameNoReplace(path + suffix, moved + suffix);
    Say(path + " is damaged; kept as " + moved + ", a new store takes its place");
    return true;
}

bool IsDamageCode(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite's own check of every page: a store cut short, with garbage pages or a damaged schema fails it.
bool PassesQuickCheck(sqlite3* db)
{
    Statement check(db, "PRAGMA quick_check(1)");
    if (!check.IsValid() || sqlite3_step(check.Get()) != SQLITE_ROW)
        return false;
    const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0));
    return answer != nullptr && std::strcmp(answer, "ok") == 0;
}

// Makes the store in a temporary sibling and moves it into place only when nothing is there yet,
// so a half-made store never sits at the path. Done also when another file took the path first
// (the caller then checks that file like any existing one).
AnalyticsStatus CreateStore(const std::string& path)
{
    PosixIO::AtomicFile::Options options;
    options.replace = false;     // a file that took the path first is checked like any existing one
    options.newFileMode = 0600;  // the usage records are the user's own
    options.stem = ".store-";
    PosixIO::AtomicFile store;
    if (store.Open(path, options) != 0)
        return AnalyticsStatus::StoreFailed;
    sqlite3* db = nullptr;
    const bool made =
        sqlite3_open_v2(store.TemporaryPath().c_str(), &db, kOpenFlags, nullptr) == SQLITE_OK &&
        Execute(db, "PRAGMA application_id = " + std::to_string(int32_t(kApplicationId)) + "; " + kSchema);
    sqlite3_close(db);
    if (!made)
        return AnalyticsStatus::StoreFailed;  // the sibling goes with `store`
    const int placed = store.Commit();
    return placed == 0 || placed == EEXIST ? AnalyticsStatus::Done : AnalyticsStatus::StoreFailed;
}

enum class Found { Ours, Foreign, Damaged, Failed };

// Opens an existing file only when it is our store, checking the file itself before SQLite sees it
// and checking afterwards that the path still names that file. A file of ours (our header) that
// fails SQLite's page check is damaged; one that passes it with another schema is refused.
Found OpenExisting(const std::string& path, sqlite3** out)
{
    struct stat before;
    if (lstat(path.c_str(), &before) != 0)
        return Found::Failed;
    if (!IsOwnRegularFile(before))
        return Found::Foreign;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? Found::Foreign : Found::Failed;
    struct stat opened;
    Found found = Found::Foreign;
    sqlite3* db = nullptr;
    if (fstat(fd, &opened) == 0 && IsOwnRegularFile(opened) && SameFile(before, opened) && HasOurHeader(fd)) {
        struct stat after;
        if (const int code = sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr); code != SQLITE_OK)
            found = IsDamageCode(code) ? Found::Damaged : Found::Failed;
        else if (lstat(path.c_str(), &after) != 0 || !SameFile(after, opened))
            found = Found::Foreign;
        else if (!PassesQuickCheck(db))
            found = Found::Damaged;
        else if (HasOurSchema(db))
            found = Found::Ours;
    }
    close(fd);
    if (found != Found::Ours) {
        sqlite3_close(db);
        return found;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    *out = db;
    return found;
}

// Write-ahead logging: a tick's records cost one write and no sync of their own, readers never
// block the writer, and a commit survives the process being killed right after it.
bool UseWriteAheadLog(sqlite3* db)
{
    return Execute(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
}

void BindText(sqlite3_stmt* statement, int column, const AnalyticsText& text)
{
    if (text)
        sqlite3_bind_text(statement, column, text->data(), int(text->size()),
                          SQLITE_STATIC);  // bound only during the step
    else
        sqlite3_bind_null(statement, column);
}

AnalyticsText ColumnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(bytes != nullptr ? bytes : "", size_t(sqlite3_column_bytes(statement, column)));
}

void BindRecord(sqlite3_stmt* s, const AnalyticsRecord& record)
{
    sqlite3_bind_text(s, 1, record.kind.data(), int(record.kind.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, record.time);
    BindText(s, 3, record.product.id);
    BindText(s, 4, record.product.version);
    BindText(s, 5, record.product.buildNumber);
    BindText(s, 6, record.product.edition);
    BindText(s, 7, record.product.language);
    sqlite3_bind_int(s, 8, record.product.multiSession ? 1 : 0);
    BindText(s, 9, record.category);
    BindText(s, 10, record.name);
    if (record.value)
        sqlite3_bind_double(s, 11, *record.value);
    if (record.propertyIndex)
        sqlite3_bind_int(s, 12, *record.propertyIndex);
    BindText(s, 13, record.text);
}

AnalyticsRecord ReadRecord(sqlite3_stmt* statement)
{
    AnalyticsRecord record;
    record.id = sqlite3_column_int64(statement, 0);
    record.kind = ColumnText(statement, 1).value_or(std::string());
    record.time = sqlite3_column_int64(statement, 2);
    record.product.id = ColumnText(statement, 3);
    record.product.version = ColumnText(statement, 4);
    record.product.buildNumber = ColumnText(statement, 5);
    record.product.edition = ColumnText(statement, 6);
    record.product.language = ColumnText(statement, 7);
    record.product.multiSession = sqlite3_column_int(statement, 8) != 0;
    record.category = ColumnText(statement, 9);
    record.name = ColumnText(statement, 10);
    if (sqlite3_column_type(statement, 11) != SQLITE_NULL)
        record.value = sqlite3_column_double(statement, 11);
    if (sqlite3_column_type(statement, 12) != SQLITE_NULL)
        record.propertyIndex = sqlite3_column_int(statement, 12);
    record.text = ColumnText(statement, 13);
    return record;
}

}  // namespace

AnalyticsStore::~AnalyticsStore()
{
    Close();
}

AnalyticsStatus AnalyticsStore::Open(const std::string& path)
{
    Close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return AnalyticsStatus::StoreRefused;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && !IsOwnRegularFile(info)) {
        Say(path + " is not this client's own file; refused");
        return AnalyticsStatus::StoreRefused;
    }
    if (!ClearForeignSidecars(path))
        return AnalyticsStatus::StoreRefused;
    // A damaged store is moved aside once; the fresh store made then must open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return AnalyticsStatus::StoreFailed;
            if (AnalyticsStatus made = CreateStore(path); made != AnalyticsStatus::Done)
                return made;
        }
        switch (OpenExisting(path, &db_)) {
        case Found::Ours:
            return Prepare(path);
        case Found::Foreign:
            Say(path + " is not this client's store; refused");
            return AnalyticsStatus::StoreRefused;
        case Found::Failed:
            return AnalyticsStatus::StoreFailed;
        case Found::Damaged:
            if (attempt > 0 || !MoveDamagedStoreAside(path))
                return AnalyticsStatus::StoreFailed;
        }
    }
    return AnalyticsStatus::StoreFailed;
}

AnalyticsStatus AnalyticsStore::Prepare(const std::string& path)
{
    const std::string sql = std::string("INSERT INTO records (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
    if (!UseWriteAheadLog(db_) ||
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK) {
        Close();
        return AnalyticsStatus::StoreFailed;
    }
    path_ = path;
    ++openings_;
    return AnalyticsStatus::Done;
}

void AnalyticsStore::Close()
{
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    path_.clear();
}

AnalyticsStatus AnalyticsStore::Append(const AnalyticsRecord& record)
{
    return AppendAll(&record, 1);
}

AnalyticsStatus AnalyticsStore::AppendAll(const std::vector<AnalyticsRecord>& records)
{
    return records.empty() ? AnalyticsStatus::Done : AppendAll(records.data(), records.size());
}

// A store found damaged while it is written is moved aside like one found damaged at its opening,
// and the records go to the fresh store in its place.
AnalyticsStatus AnalyticsStore::AppendAll(const AnalyticsRecord* records, size_t count)
{
    if (db_ == nullptr)
        return AnalyticsStatus::NotConfigured;
    int code = WriteAll(records, count);
    if (IsDamageCode(code)) {
        const std::string path = path_;
        Close();
        if (!MoveDamagedStoreAside(path) || Open(path) != AnalyticsStatus::Done)
            return AnalyticsStatus::StoreFailed;
        code = WriteAll(records, count);
    }
    return code == SQLITE_OK ? AnalyticsStatus::Done : AnalyticsStatus::StoreFailed;
}

// One transaction for all: either every record is stored or none. The SQLite result code.
int AnalyticsStore::WriteAll(const AnalyticsRecord* records, size_t count)
{
    int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (size_t i = 0; code == SQLITE_OK && i < count; ++i) {
        BindRecord(insert_, records[i]);
        code = sqlite3_step(insert_);
        code = code == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
    }
    if (code == SQLITE_OK)
        code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
}

AnalyticsStatus AnalyticsStore::ReadOldest(int32_t limit, std::vector<AnalyticsRecord>& out)
{
    out.clear();
    if (db_ == nullptr)
        return AnalyticsStatus::NotConfigured;
    Statement query(db_, std::string("SELECT id, ") + kColumns + " FROM records ORDER BY id LIMIT ?");
    if (!query.IsValid())
        return AnalyticsStatus::StoreFailed;
    sqlite3_bind_int(query.Get(), 1, limit);
    int step;
    while ((step = sqlite3_step(query.Get())) == SQLITE_ROW)
        out.push_back(ReadRecord(query.Get()));
    return step == SQLITE_DONE ? AnalyticsStatus::Done : AnalyticsStatus::StoreFailed;
}

AnalyticsStatus AnalyticsStore::RemoveThrough(int64_t lastId)
{
    if (db_ == nullptr)
        return AnalyticsStatus::NotConfigured;
    Statement remove(db_, "DELETE FROM records WHERE id <= ?");
    if (!remove.IsValid())
        return AnalyticsStatus::StoreFailed;
    sqlite3_bind_int64(remove.Get(), 1, lastId);
    return sqlite3_step(remove.Get()) == SQLITE_DONE ? AnalyticsStatus::Done : AnalyticsStatus::StoreFailed;
}
