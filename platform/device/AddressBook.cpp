/*
 * Keeps person records in a SQLite file with two tables: one row per person, and one row per entry
 * of each of a person's multivalue lists, keyed by person, property and position. createAtPath
 * opens the file, applies the schema, adds the origin column if it is missing, then load reads
 * every row into records and keeps a copy of each as it was stored. Edits stay in memory: added_
 * holds records with no ID yet, removed_ holds IDs to delete, and a stored record counts as
 * changed when it differs from its copy. save writes all three kinds of change in one transaction
 * and only then hands out new IDs and refreshes the copies, while revert reads the file again.
 */
#include "platform/device/AddressBook.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace zindle {

namespace {

// Both tables use CREATE TABLE IF NOT EXISTS, so the schema runs on every open and leaves an
// existing book as it is. The multivalue key (person, property, position) keeps each list's order
// and allows one row per slot.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS person ("
                                "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                "  kind INTEGER NOT NULL,"
                                "  organization TEXT,"
                                "  note TEXT,"
                                "  image BLOB,"
                                "  origin TEXT);"
                                "CREATE TABLE IF NOT EXISTS multivalue ("
                                "  person INTEGER NOT NULL,"
                                "  property INTEGER NOT NULL,"
                                "  position INTEGER NOT NULL,"
                                "  kind INTEGER NOT NULL,"
                                "  label TEXT NOT NULL,"
                                "  value TEXT NOT NULL,"
                                "  PRIMARY KEY (person, property, position));";

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // When preparing fails, statement_ is left null, so the bool test below reports false and
    // every caller checks it before binding.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    // Finalizing a null statement does nothing in SQLite, so a statement that failed to prepare is
    // destroyed without trouble.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

    // Each bind answers whether SQLite took the value. Lengths go over as 64-bit counts, so
    // a value beyond what SQLite stores is refused (SQLITE_TOOBIG) instead of being cut to a
    // wrapped length.
    bool bind(int index, int64_t value) {
        return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
    }
    // An empty optional binds SQL NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, so the
    // string may go away before the statement is stepped.
    bool bind(int index, const std::optional<std::string>& text) {
        if (!text) {
            return sqlite3_bind_null(statement_, index) == SQLITE_OK;
        }
        return sqlite3_bind_text64(statement_, index, text->data(), sqlite3_uint64(text->size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    // The same as the text bind, but stored as a BLOB for the image column.
    bool bindBlob(int index, const std::optional<std::string>& bytes) {
        if (!bytes) {
            return sqlite3_bind_null(statement_, index) == SQLITE_OK;
        }
        return sqlite3_bind_blob64(statement_, index, bytes->data(), sqlite3_uint64(bytes->size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // One step of a statement that returns no rows; true when it ran to the end.
    bool run() { return sqlite3_step(statement_) == SQLITE_DONE; }

    // The bytes are read through column_blob with column_bytes as their length, so embedded zero
    // bytes survive. A zero-length value can come back as a null pointer, and it becomes an empty
    // string, not nullopt.
    std::optional<std::string> text(int column) const {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        auto bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(statement_, column)));
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Guards the cast of a stored number to Property. load skips multivalue rows whose property number
// is not one of these four.
bool isKnownProperty(int64_t number) {
    using P = AddressBookRecord::Property;
    for (P property : {P::Phone, P::Email, P::Address, P::URL}) {
        if (int64_t(property) == number) {
            return true;
        }
    }
    return false;
}

} // namespace

// This is the Database deleter. close_v2 defers the real close while any statement is still
// unfinalized.
void AddressBook::DatabaseCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

std::string AddressBook::defaultPath() {
    return FileManager::appendingPath(
        FileManager::appendingPath(FileManager::documentsDirectory(), kFolderName), kFileName);
}

// The folder is created first because opening with SQLITE_OPEN_CREATE makes the file but not
// missing directories.
std::shared_ptr<AddressBook> AddressBook::create(Error* error) {
    FileManager::createDirectory(
        FileManager::appendingPath(FileManager::documentsDirectory(), kFolderName));
    return createAtPath(defaultPath(), error);
}

std::shared_ptr<AddressBook> AddressBook::createAtPath(const std::string& path, Error* error) {
    sqlite3* raw = nullptr;
    // raw can be set even when the open fails, and Database takes it at once, so the handle is
    // closed on every return below. A null raw means SQLite could not allocate a handle at all.
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    if (opened != SQLITE_OK) {
        if (error) {
            *error = Error::withDescription(kErrorDomain, kOpenFailed,
                                            std::string("Could not open the address book: ") +
                                                (raw ? sqlite3_errmsg(raw) : "out of memory"));
        }
        return nullptr;
    }
    // Another connection's lock is retried for up to 2000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db.get(), 2000);
    auto book = std::make_shared<AddressBook>(Token{}, std::move(db), path);
    // The schema and the origin column must exist before load, because load selects origin.
    if (!book->exec(kSchema) || !book->addOriginColumn()) {
        if (error) {
            *error = book->lastError(kOpenFailed, "Could not open the address book");
        }
        return nullptr;
    }
    if (!book->load(error)) {
        return nullptr;
    }
    return book;
}

AddressBook::AddressBook(Token, Database db, std::string path)
    : db_(std::move(db)), path_(std::move(path)) {}

bool AddressBook::addOriginColumn() {
    // Books stored before entries carried a writer's mark have no such column: it is added
    // empty, so every entry they hold reads as the user's own.
    Statement columns(db_.get(), "SELECT 1 FROM pragma_table_info('person') WHERE name = 'origin'");
    if (!columns) {
        return false;
    }
    // A row means the column exists. SQLITE_DONE with no row means it is missing, and any other
    // code is a failure.
    const int step = sqlite3_step(columns.get());
    if (step == SQLITE_ROW) {
        return true;
    }
    // Existing rows get NULL in the new column, which load reads as an empty origin.
    return step == SQLITE_DONE && exec("ALTER TABLE person ADD COLUMN origin TEXT");
}

bool AddressBook::exec(const char* sql) {
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Takes SQLite's last message, so it must be called before another statement replaces that
// message.
Error AddressBook::lastError(long code, const char* what) const {
    return Error::withDescription(kErrorDomain, code,
                                  std::string(what) + ": " + sqlite3_errmsg(db_.get()));
}

// Builds the records in locals and replaces stored_ only after every query succeeds, so a failed
// load leaves the book's state as it was.
bool AddressBook::load(Error* error) {
    std::vector<Stored> stored;
    std::map<int64_t, size_t> byID;
    {
        Statement people(db_.get(), "SELECT id, kind, organization, note, image, origin "
                                    "FROM person "
                                    "ORDER BY id");
        if (!people) {
            if (error) {
                *error = lastError(kReadFailed, "Could not read the address book");
            }
            return false;
        }
        int step;
        while ((step = sqlite3_step(people.get())) == SQLITE_ROW) {
            auto record = AddressBookRecord::create();
            record->setRecordID({}, people.integer(0));
            // Any kind number other than Organization's reads as a person.
            record->setKind(people.integer(1) == int64_t(AddressBookRecord::Kind::Organization)
                                ? AddressBookRecord::Kind::Organization
                                : AddressBookRecord::Kind::Person);
            record->setOrganization(people.text(2));
            record->setNote(people.text(3));
            record->setImageData(people.text(4));
            record->setOrigin(people.text(5));
            // Maps each row ID to its index in stored, so the multivalue rows below can find their
            // owner.
            byID[record->recordID()] = stored.size();
            stored.push_back(Stored{record, nullptr});
        }
        // A step that ends without SQLITE_DONE was a read error partway through the rows.
        if (step != SQLITE_DONE) {
            if (error) {
                *error = lastError(kReadFailed, "Could not read the address book");
            }
            return false;
        }
    }
    {
        Statement values(db_.get(), "SELECT person, property, kind, label, value FROM multivalue "
                                    "ORDER BY person, property, position");
        if (!values) {
            if (error) {
                *error = lastError(kReadFailed, "Could not read the address book");
            }
            return false;
        }
        // Rows arrive ordered by person, property and position, so each list gets its entries back
        // in stored order. A row whose person is missing or whose property is unknown is skipped.
        while (sqlite3_step(values.get()) == SQLITE_ROW) {
            auto owner = byID.find(values.integer(0));
            const int64_t property = values.integer(1);
            const int64_t kind = values.integer(2);
            if (owner == byID.end() || !isKnownProperty(property)) {
                continue;
            }
            const auto key = AddressBookRecord::Property(property);
            // A row whose stored kind differs from the kind this property's list takes is skipped.
            if (int64_t(AddressBookRecord::kindOf(key)) != kind) {
                continue;
            }
            // Values are stored in property-list text; anything that does not read back as a
            // value of the list's kind is skipped.
            const Value value = PropertyList::parse(values.text(4).value_or(""));
            auto& record = *stored[owner->second].record;
            // value_or yields a copy: the person's current list, or an empty one of the property's
            // kind. It is written back only when the entry was accepted.
            auto list = record.multiValue(key).value_or(
                AddressBookMultiValue(AddressBookRecord::kindOf(key)));
            if (list.addValueAndLabel(value, values.text(3).value_or(""))) {
                record.setMultiValue(key, list);
            }
        }
    }
    // The copies are taken only after all lists are filled, since they are the baseline that
    // hasUnsavedChanges and writeChanges compare against.
    for (auto& entry : stored) {
        entry.asStored = entry.record->copy();
    }
    stored_ = std::move(stored);
    added_.clear();
    removed_.clear();
    return true;
}

// Stored records come first in ID order, followed by added ones in the order they were added.
std::vector<std::shared_ptr<AddressBookRecord>> AddressBook::allPeople() const {
    std::vector<std::shared_ptr<AddressBookRecord>> people;
    people.reserve(stored_.size() + added_.size());
    for (const auto& entry : stored_) {
        people.push_back(entry.record);
    }
    people.insert(people.end(), added_.begin(), added_.end());
    return people;
}

size_t AddressBook::personCount() const {
    return stored_.size() + added_.size();
}

// Only stored records are searched, because added records have no ID until a save succeeds.
std::shared_ptr<AddressBookRecord> AddressBook::recordWithID(int64_t id) const {
    for (const auto& entry : stored_) {
        if (entry.record->recordID() == id) {
            return entry.record;
        }
    }
    return nullptr;
}

// Refuses null, any record that already has an ID (a stored one, for example) and a record already
// waiting to be added.
bool AddressBook::addRecord(const std::shared_ptr<AddressBookRecord>& record) {
    if (!record || record->recordID() != AddressBookRecord::kInvalidID ||
        std::find(added_.begin(), added_.end(), record) != added_.end()) {
        return false;
    }
    added_.push_back(record);
    return true;
}

// Removing an unsaved record just drops it. A stored one leaves stored_ at once, and its ID is
// queued so the next save deletes its rows.
bool AddressBook::removeRecord(const std::shared_ptr<AddressBookRecord>& record) {
    if (!record) {
        return false;
    }
    if (auto found = std::find(added_.begin(), added_.end(), record); found != added_.end()) {
        added_.erase(found);
        return true;
    }
    auto found = std::find_if(stored_.begin(), stored_.end(),
                              [&](const Stored& entry) { return entry.record == record; });
    if (found == stored_.end()) {
        return false;
    }
    removed_.push_back(record->recordID());
    stored_.erase(found);
    return true;
}

bool AddressBook::hasUnsavedChanges() const {
    if (!added_.empty() || !removed_.empty()) {
        return true;
    }
    return std::any_of(stored_.begin(), stored_.end(), [](const Stored& entry) {
        return !entry.record->hasSameContents(*entry.asStored);
    });
}

// A new record is inserted and takes SQLite's row ID. An existing one is updated and all its
// multivalue rows are deleted, then every list is written again. A false result leaves the
// transaction for the caller to roll back.
bool AddressBook::writeRecord(const AddressBookRecord& record, int64_t id, bool isNew,
                              int64_t& storedID) {
    if (isNew) {
        Statement insert(db_.get(), "INSERT INTO person (kind, organization, note, image, origin) "
                                    "VALUES (?,?,?,?,?)");
        if (!insert || !insert.bind(1, int64_t(record.kind())) ||
            !insert.bind(2, record.organization()) || !insert.bind(3, record.note()) ||
            !insert.bindBlob(4, record.imageData()) || !insert.bind(5, record.origin()) ||
            !insert.run()) {
            return false;
        }
        // Gives the AUTOINCREMENT ID of the insert just run on this connection.
        storedID = sqlite3_last_insert_rowid(db_.get());
    } else {
        Statement update(db_.get(), "UPDATE person SET kind = ?, organization = ?, note = ?, "
                                    "image = ?, origin = ? WHERE id = ?");
        Statement clear(db_.get(), "DELETE FROM multivalue WHERE person = ?");
        if (!update || !clear || !update.bind(1, int64_t(record.kind())) ||
            !update.bind(2, record.organization()) || !update.bind(3, record.note()) ||
            !update.bindBlob(4, record.imageData()) || !update.bind(5, record.origin()) ||
            !update.bind(6, id) || !clear.bind(1, id) || !update.run() || !clear.run()) {
            return false;
        }
        storedID = id;
    }
    for (const auto& [property, list] : record.multiValues()) {
        // Position restarts at 0 for each property, matching the primary key. Two emails and one
        // phone give (email, 0), (email, 1) and (phone, 0).
        int64_t position = 0;
        for (const auto& entry : list.entries()) {
            Statement insert(db_.get(), "INSERT INTO multivalue (person, property, position, "
                                        "kind, label, value) VALUES (?,?,?,?,?,?)");
            if (!insert) {
                return false;
            }
            // A value too deep to be read back is not stored: the save fails instead of
            // losing it on the next load.
            if (!PropertyList::isWithinDepth(entry.value)) {
                // Tells save to report the depth limit instead of SQLite's message.
                tooDeep_ = true;
                return false;
            }
            if (!insert.bind(1, storedID) || !insert.bind(2, int64_t(property)) ||
                !insert.bind(3, position++) || !insert.bind(4, int64_t(list.kind())) ||
                !insert.bind(5, std::optional<std::string>(entry.label)) ||
                !insert.bind(6, std::optional<std::string>(PropertyList::serialize(entry.value))) ||
                !insert.run()) {
                return false;
            }
        }
    }
    return true;
}

// Deletions run first, then changed stored records, then new ones. newIDs collects each new
// record's row ID, and save applies them only once the commit has succeeded.
bool AddressBook::writeChanges(std::map<const AddressBookRecord*, int64_t>& newIDs) {
    for (int64_t id : removed_) {
        Statement values(db_.get(), "DELETE FROM multivalue WHERE person = ?");
        Statement person(db_.get(), "DELETE FROM person WHERE id = ?");
        if (!values || !person || !values.bind(1, id) || !person.bind(1, id) || !values.run() ||
            !person.run()) {
            return false;
        }
    }
    for (const auto& entry : stored_) {
        // Stored records equal to their copy are not written.
        if (!entry.record->hasSameContents(*entry.asStored)) {
            int64_t id = 0;
            if (!writeRecord(*entry.record, entry.record->recordID(), false, id)) {
                return false;
            }
        }
    }
    for (const auto& record : added_) {
        int64_t id = 0;
        if (!writeRecord(*record, AddressBookRecord::kInvalidID, true, id)) {
            return false;
        }
        newIDs[record.get()] = id;
    }
    return true;
}

bool AddressBook::save(Error* error) {
    // With nothing to write, no transaction is opened.
    if (!hasUnsavedChanges()) {
        return true;
    }
    // BEGIN IMMEDIATE takes the write lock before any change, so a second writer waits out the
    // busy timeout instead of failing partway through.
    if (!exec("BEGIN IMMEDIATE")) {
        if (error) {
            *error = lastError(kSaveFailed, "Could not save the address book");
        }
        return false;
    }
    std::map<const AddressBookRecord*, int64_t> newIDs;
    // Cleared on each save so an earlier depth failure does not decide this message.
    tooDeep_ = false;
    // The data folder's write-failure test hook stands for a full disk here too: the
    // transaction is rolled back as SQLite rolls back a write that finds no room.
    const int injected = FileManager::writeFailureForTesting();
    // The injected failure is checked after the writes, so they run and are then rolled back like
    // a real failed write.
    if (!writeChanges(newIDs) || injected != 0 || !exec("COMMIT")) {
        // The reason is taken before the rollback replaces SQLite's last message.
        Error failure = lastError(kSaveFailed, "Could not save the address book");
        // The depth limit takes precedence, then the injected error, and otherwise SQLite's own
        // message stands.
        if (tooDeep_) {
            failure = Error::withDescription(
                kErrorDomain, kSaveFailed,
                "Could not save the address book: a value is nested more than " +
                    std::to_string(PropertyList::kMaxDepth) + " deep");
        } else if (injected != 0) {
            failure = Error::withDescription(kErrorDomain, kSaveFailed,
                                             std::string("Could not save the address book: ") +
                                                 std::strerror(injected));
        }
        exec("ROLLBACK");
        if (error) {
            *error = failure;
        }
        return false;
    }
    // IDs are assigned only after COMMIT. After a rollback, added records keep no ID and stay in
    // added_, so the save can be tried again.
    for (const auto& record : added_) {
        record->setRecordID({}, newIDs[record.get()]);
        stored_.push_back(Stored{record, nullptr});
    }
    // Refreshing every copy makes hasUnsavedChanges false until the next edit.
    for (auto& entry : stored_) {
        entry.asStored = entry.record->copy();
    }
    added_.clear();
    removed_.clear();
    return true;
}

// Discards in-memory edits by loading again. If that load fails, the book is left empty.
void AddressBook::revert() {
    if (!load(nullptr)) {
        // The database could not be read again: nothing stored is known any more.
        stored_.clear();
        added_.clear();
        removed_.clear();
    }
}

} // namespace zindle
