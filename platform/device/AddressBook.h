#pragma once
// AddressBook: the user's contacts, kept in an SQLite database in the documents folder. An
// AddressBook object is an open view of it: the records read when it was opened, plus the
// changes made since (records added and removed, records edited in place). Nothing reaches the
// database until save(), which writes every pending change in one transaction: either all of
// them are stored or, on any failure, none is and the database is left as it was. revert()
// discards the pending changes and reads the stored records again. Main thread only; open a
// book for one piece of work and let it go.
//
//   Error error;
//   auto book = AddressBook::create(&error);
//   for (auto& old : book->allPeople()) {
//       if (old->organization() == "Cornerstone Pizza") book->removeRecord(old);
//   }
//   book->addRecord(record);
//   if (!book->save(&error)) book->revert();   // the old entries are still there

#include "platform/device/AddressBookRecord.h"
#include "platform/foundation/Error.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace zindle {

class AddressBook {
    struct Token {};

public:
    static constexpr const char* kErrorDomain = "AddressBookErrorDomain";
    enum ErrorCode { kOpenFailed = 1, kSaveFailed = 2, kReadFailed = 3 };
    // The database below the documents folder.
    static constexpr const char* kFolderName = "AddressBook";
    static constexpr const char* kFileName = "AddressBook.sqlitedb";

    // Opens (creating when missing) the database in the documents folder; none, with the
    // reason in error, when it cannot be opened or read.
    static std::shared_ptr<AddressBook> create(Error* error = nullptr);
    // The same for a database at the given path (tools, tests).
    static std::shared_ptr<AddressBook> createAtPath(const std::string& path,
                                                     Error* error = nullptr);
    // Path of the documents folder's database.
    static std::string defaultPath();

    struct DatabaseCloser {
        void operator()(sqlite3* db) const;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

    AddressBook(Token, Database db, std::string path);
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    const std::string& path() const { return path_; }

    // Every person record as the book now stands: the stored ones not removed, then the ones
    // added, in that order.
    std::vector<std::shared_ptr<AddressBookRecord>> allPeople() const;
    size_t personCount() const;
    std::shared_ptr<AddressBookRecord> recordWithID(int64_t id) const;

    // Adds a new record (one without an identifier that is not already added here); answers
    // whether it was added.
    bool addRecord(const std::shared_ptr<AddressBookRecord>& record);
    // Removes a record of this book (stored or added); answers whether it was one.
    bool removeRecord(const std::shared_ptr<AddressBookRecord>& record);

    bool hasUnsavedChanges() const;
    // Writes every pending change in one transaction. On failure nothing is stored, the
    // pending changes stay as they were, and error says why.
    bool save(Error* error = nullptr);
    // Drops the pending changes and reads the stored records again.
    void revert();

private:
    bool load(Error* error);
    bool writeChanges(std::map<const AddressBookRecord*, int64_t>& newIDs);
    bool writeRecord(const AddressBookRecord& record, int64_t id, bool isNew, int64_t& storedID);
    bool addOriginColumn();
    bool exec(const char* sql);
    Error lastError(long code, const char* what) const;

    struct Stored {
        std::shared_ptr<AddressBookRecord> record;
        std::shared_ptr<AddressBookRecord> asStored; // contents when read or last saved
    };

    Database db_;
    // Set when a save met a value too deep to be read back.
    bool tooDeep_ = false;
    std::string path_;
    std::vector<Stored> stored_;
    std::vector<std::shared_ptr<AddressBookRecord>> added_;
    std::vector<int64_t> removed_;
};

} // namespace zindle
