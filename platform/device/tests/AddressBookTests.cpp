/*
 * Tests for AddressBook, its records and its multi-value lists, each run against a fresh temporary
 * data directory, so the database file starts absent. Most cases save through one book and open
 * another to show what reached the file. Some write to the SQLite file directly to plant faults,
 * foreign rows or an older table layout. Records come from the organization() and fullRecord()
 * helpers, and organizations() reduces a book to its names for short comparisons.
 */
#include "platform/device/AddressBook.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sqlite3.h>
#include <string>

using namespace zindle;

namespace {

using Property = AddressBookRecord::Property;
using ListKind = AddressBookMultiValue::Kind;

// Gives every test its own empty data directory; open() and execDirect() both work on
// AddressBook::defaultPath() under it.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable, and the
        // directory name is read back from it.
        char pattern[] = "/tmp/zindle-addressbook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Set before any book is opened, so each test's database lives only in its own directory.
        FileManager::setDataDirectory(root);
    }
    void TearDown() override {
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }

    std::shared_ptr<AddressBook> open() {
        Error error;
        auto book = AddressBook::create(&error);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void; callers check the returned pointer themselves.
        EXPECT_TRUE(book) << error.localizedDescription();
        return book;
    }

    // Runs SQL on the database file directly, as another program (or a fault) would.
    void execDirect(const std::string& sql) {
        sqlite3* db = nullptr;
        // sqlite3_open creates a missing file but not its folder, so writing before any book
        // exists needs the folder made first.
        ASSERT_EQ(sqlite3_open(AddressBook::defaultPath().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    static std::shared_ptr<AddressBookRecord> organization(const std::string& name) {
        auto record = AddressBookRecord::create();
        record->setKind(AddressBookRecord::Kind::Organization);
        record->setOrganization(name);
        return record;
    }

    static std::vector<std::string> organizations(const AddressBook& book) {
        std::vector<std::string> names;
        for (const auto& record : book.allPeople()) {
            // A record without an organization shows as "(none)", so the vector keeps one entry
            // per person in the book's order.
            names.push_back(record->organization().value_or("(none)"));
        }
        return names;
    }

    std::string root;
};

// One record filling every stored field with content that could trip a round trip: a two-line note
// with quotes, binary image data, a repeated label, an empty label, a dictionary-valued address
// list and a URL list.
std::shared_ptr<AddressBookRecord> fullRecord() {
    auto record = AddressBookRecord::create();
    record->setKind(AddressBookRecord::Kind::Organization);
    record->setOrganization("Caf\xc3\xa9 Lumen");
    record->setNote("Open late.\nTwo lines, \"quoted\".");
    // The explicit length keeps the bytes after the embedded zero bytes, which the C-string
    // constructor would cut off.
    record->setImageData(std::string("\x89PNG\0\0\x01\xff", 8));

    AddressBookMultiValue phones(ListKind::String);
    EXPECT_TRUE(phones.addValueAndLabel(Value::string("+1 (555) 010-0200"), "work"));
    // Same label as the entry before it; the list keeps both, and entryAt(1) is checked later.
    EXPECT_TRUE(phones.addValueAndLabel(Value::string("555 0300"), "work"));
    EXPECT_TRUE(phones.addValueAndLabel(Value::string("555 0400"), ""));
    EXPECT_TRUE(record->setMultiValue(Property::Phone, phones));

    AddressBookMultiValue emails(ListKind::String);
    EXPECT_TRUE(emails.addValueAndLabel(Value::string("hello@lumen.example"), "home"));
    EXPECT_TRUE(record->setMultiValue(Property::Email, emails));

    AddressBookMultiValue addresses(ListKind::Dictionary);
    EXPECT_TRUE(
        addresses.addValueAndLabel(Value::dictionary({{"Street", Value::string("1 Infinite Loop")},
                                                      {"City", Value::string("Springfield")},
                                                      {"ZIP", Value::string("01234")}}),
                                   "work"));
    EXPECT_TRUE(record->setMultiValue(Property::Address, addresses));

    AddressBookMultiValue links(ListKind::String);
    EXPECT_TRUE(links.addValueAndLabel(Value::string("http://lumen.example/"), "homepage"));
    EXPECT_TRUE(record->setMultiValue(Property::URL, links));
    return record;
}

} // namespace

TEST_F(AddressBookTest, EveryFieldIsStoredAndReadBackInAnotherBook) {
    auto record = fullRecord();
    {
        auto book = open();
        ASSERT_TRUE(book);
        EXPECT_EQ(book->personCount(), 0u);
        ASSERT_TRUE(book->addRecord(record));
        // Adding only queues the record: it gets no ID until a save writes it, and the save is
        // also what clears hasUnsavedChanges.
        EXPECT_EQ(record->recordID(), AddressBookRecord::kInvalidID);
        EXPECT_TRUE(book->hasUnsavedChanges());
        Error error;
        ASSERT_TRUE(book->save(&error)) << error.localizedDescription();
        EXPECT_NE(record->recordID(), AddressBookRecord::kInvalidID);
        EXPECT_FALSE(book->hasUnsavedChanges());
    }
    // The first book's scope has ended, so the book opened below can only learn the record from
    // this file.
    EXPECT_TRUE(FileManager::isRegularFile(FileManager::appendingPath(
        FileManager::appendingPath(FileManager::documentsDirectory(), "AddressBook"),
        "AddressBook.sqlitedb")));

    auto again = open();
    ASSERT_TRUE(again);
    auto people = again->allPeople();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->recordID(), record->recordID());
    EXPECT_EQ(people[0]->recordType(), AddressBookRecord::Type::Person);
    EXPECT_TRUE(people[0]->hasSameContents(*record));
    // Spelled out, so a failure says which field went wrong.
    EXPECT_EQ(people[0]->kind(), AddressBookRecord::Kind::Organization);
    EXPECT_EQ(people[0]->organization(), record->organization());
    EXPECT_EQ(people[0]->note(), record->note());
    EXPECT_EQ(people[0]->imageData(), record->imageData());
    for (Property property : {Property::Phone, Property::Email, Property::Address, Property::URL}) {
        EXPECT_EQ(people[0]->multiValue(property), record->multiValue(property)) << int(property);
    }
    EXPECT_EQ(people[0]->multiValue(Property::Phone)->entryAt(1).label, "work");
    // recordWithID hands out the same shared object that allPeople does, not an equal copy.
    EXPECT_EQ(again->recordWithID(record->recordID()), people[0]);
}

TEST_F(AddressBookTest, ChangesStayPendingUntilSavedAndRevertDropsThem) {
    {
        // Seeds the file with A and B through a book that is closed before the test proper.
        auto book = open();
        book->addRecord(organization("A"));
        book->addRecord(organization("B"));
        ASSERT_TRUE(book->save());
    }
    auto book = open();
    // Opened before any change, other is checked at the end to show that a book keeps the state it
    // read when opened.
    auto other = open();
    auto people = book->allPeople();
    ASSERT_EQ(people.size(), 2u);
    ASSERT_TRUE(book->removeRecord(people[0]));
    ASSERT_TRUE(book->addRecord(organization("C")));
    // An edit made in place is pending just like the removal and the addition, though it changes
    // no name in the lists below.
    people[1]->setNote("edited");
    EXPECT_EQ(organizations(*book), (std::vector<std::string>{"B", "C"}));
    // Another view of the database sees nothing of it yet.
    EXPECT_EQ(organizations(*open()), (std::vector<std::string>{"A", "B"}));

    // revert discards all three kinds of pending change, the note edit included, since the record
    // at index 1 then has no note.
    book->revert();
    EXPECT_FALSE(book->hasUnsavedChanges());
    EXPECT_EQ(organizations(*book), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(book->allPeople()[1]->note());

    // Edits in place, removals and additions all reach the file with one save.
    auto fresh = book->allPeople();
    fresh[1]->setNote("edited");
    fresh[1]->setImageData(std::string("pic"));
    book->removeRecord(fresh[0]);
    book->addRecord(organization("C"));
    ASSERT_TRUE(book->save());
    auto reread = open();
    // B keeps its place ahead of the added C, and the note and image edits made on the fetched
    // record were written by the save.
    EXPECT_EQ(organizations(*reread), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(reread->allPeople()[0]->note(), "edited");
    EXPECT_EQ(reread->allPeople()[0]->imageData(), "pic");
    // The book opened earlier still shows what was stored when it read.
    EXPECT_EQ(organizations(*other), (std::vector<std::string>{"A", "B"}));
}

TEST_F(AddressBookTest, AFailureInsideSaveStoresNothing) {
    {
        auto book = open();
        // The stored entry is a full record renamed, so it has multi-value rows as well as its
        // person row.
        auto old = fullRecord();
        old->setOrganization("Lumen");
        book->addRecord(old);
        ASSERT_TRUE(book->save());
    }
    // A fault between the removal of the old entry and the writing of the new one.
    execDirect("CREATE TRIGGER refuse BEFORE INSERT ON person "
               "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");

    auto book = open();
    auto old = book->allPeople().at(0);
    ASSERT_TRUE(book->removeRecord(old));
    ASSERT_TRUE(book->addRecord(organization("Lumen")));
    Error error;
    EXPECT_FALSE(book->save(&error));
    EXPECT_EQ(error.domain(), "AddressBookErrorDomain");
    EXPECT_EQ(error.code(), AddressBook::kSaveFailed);
    EXPECT_NE(error.localizedDescription().find("disk trouble"), std::string::npos)
        << error.localizedDescription();
    // The pending changes are kept, so the caller decides; reverting restores the old entry.
    EXPECT_TRUE(book->hasUnsavedChanges());
    book->revert();
    ASSERT_EQ(book->personCount(), 1u);
    EXPECT_TRUE(book->allPeople()[0]->multiValue(Property::Address));

    // The file holds the old entry whole, multi-values included.
    auto reread = open();
    // A separate book finds the old entry with its ID and all three phone entries, so the removal
    // before the refused insert was undone too.
    ASSERT_EQ(reread->personCount(), 1u);
    auto kept = reread->allPeople()[0];
    EXPECT_EQ(kept->recordID(), old->recordID());
    EXPECT_EQ(kept->multiValue(Property::Phone)->count(), 3u);

    // Once the fault is gone the same changes save.
    execDirect("DROP TRIGGER refuse;");
    // The same remove-and-add now succeeds; the one person left has no phone list, so the old
    // entry's multi-value rows went with it.
    ASSERT_TRUE(reread->removeRecord(kept));
    ASSERT_TRUE(reread->addRecord(organization("Lumen")));
    ASSERT_TRUE(reread->save());
    ASSERT_EQ(open()->personCount(), 1u);
    EXPECT_FALSE(open()->allPeople()[0]->multiValue(Property::Phone));
}

// Values as deep as JSON reads are stored and read back whole; a value too deep to read back
// is refused at the save instead of being dropped at the next load.
TEST_F(AddressBookTest, DeepValuesAreReadBackWholeOrRefusedAtTheSave) {
    // Builds exactly containers nested dictionaries: the innermost holds the street string, and
    // each further level wraps the previous one under "in"; nested(2) is {in: {street: ...}}.
    auto nested = [](int containers) {
        Value value = Value::dictionary({{"street", Value::string("1 Infinite Loop")}});
        for (int i = 1; i < containers; ++i) {
            value = Value::dictionary({{"in", value}});
        }
        return value;
    };
    // Depths on both sides of 256 and up to the 512 named in the error message below; each must
    // come back equal.
    for (int containers : {2, 257, 300, 512}) {
        SCOPED_TRACE(containers);
        // The file is deleted each round, so the reopened book holds only this round's record.
        FileManager::removeItem(AddressBook::defaultPath());
        auto record = organization("Deep");
        AddressBookMultiValue addresses(AddressBookMultiValue::Kind::Dictionary);
        ASSERT_TRUE(addresses.addValueAndLabel(nested(containers), "work"));
        record->setMultiValue(AddressBookRecord::Property::Address, addresses);
        auto book = open();
        book->addRecord(record);
        Error error;
        ASSERT_TRUE(book->save(&error)) << error.localizedDescription();
        auto again = open();
        ASSERT_EQ(again->allPeople().size(), 1u);
        EXPECT_EQ(again->allPeople()[0]->multiValue(AddressBookRecord::Property::Address),
                  addresses);
    }

    // A shallow record already in the file lets the refusal be checked against stored content.
    FileManager::removeItem(AddressBook::defaultPath());
    auto book = open();
    book->addRecord(organization("Shallow"));
    ASSERT_TRUE(book->save());
    auto deep = organization("Too deep");
    AddressBookMultiValue addresses(AddressBookMultiValue::Kind::Dictionary);
    // kMaxDepth + 2 nested dictionaries lies past the limit that the error message names.
    ASSERT_TRUE(addresses.addValueAndLabel(nested(PropertyList::kMaxDepth + 2), "work"));
    deep->setMultiValue(AddressBookRecord::Property::Address, addresses);
    book->addRecord(deep);
    Error error;
    EXPECT_FALSE(book->save(&error));
    EXPECT_EQ(error.localizedDescription(),
              "Could not save the address book: a value is nested more than 512 deep");
    EXPECT_EQ(organizations(*open()), std::vector<std::string>{"Shallow"})
        << "nothing of the refused save is stored";
}

TEST_F(AddressBookTest, RecordsAreAddedAndRemovedOnlyOnce) {
    auto book = open();
    auto record = organization("A");
    EXPECT_FALSE(book->addRecord(nullptr));
    EXPECT_TRUE(book->addRecord(record));
    // Adding the same object a second time is refused while it is still pending.
    EXPECT_FALSE(book->addRecord(record));
    // Removing a record that was only added forgets it without touching the file.
    EXPECT_TRUE(book->removeRecord(record));
    EXPECT_FALSE(book->removeRecord(record));
    EXPECT_FALSE(book->hasUnsavedChanges());

    // Added again after the removal and then saved, which ties it to this book.
    book->addRecord(record);
    ASSERT_TRUE(book->save());
    // A stored record belongs to its book: it is not added again, here or elsewhere.
    EXPECT_FALSE(book->addRecord(record));
    auto other = open();
    EXPECT_FALSE(other->addRecord(record));
    EXPECT_FALSE(other->removeRecord(record));
    EXPECT_FALSE(other->removeRecord(organization("A")));
    // A copy is a new record.
    EXPECT_TRUE(other->addRecord(record->copy()));
    ASSERT_TRUE(other->save());
    EXPECT_EQ(open()->personCount(), 2u);
}

TEST(AddressBookRecordTest, ListsTakeOnlyValuesOfTheirKind) {
    struct Case {
        ListKind kind;
        Value value;
        bool accepted;
    };
    // Each case names a list kind, a value and whether addValueAndLabel must accept it. String
    // lists take any string, even an empty one, and Dictionary lists take any dictionary, even an
    // empty one; numbers, arrays, null and the default Value are refused.
    const Case cases[] = {
        {ListKind::String, Value::string("555"), true},
        {ListKind::String, Value::string(""), true},
        {ListKind::String, Value::integer(555), false},
        {ListKind::String, Value::array({Value::string("555")}), false},
        {ListKind::String, Value::dictionary({{"a", Value::string("b")}}), false},
        {ListKind::String, Value::null(), false},
        {ListKind::String, Value(), false},
        {ListKind::Dictionary, Value::dictionary({{"City", Value::string("X")}}), true},
        {ListKind::Dictionary, Value::dictionary({}), true},
        {ListKind::Dictionary, Value::string("Main Street"), false},
        {ListKind::Dictionary, Value::array({}), false},
    };
    for (const auto& c : cases) {
        AddressBookMultiValue list(c.kind);
        EXPECT_EQ(list.addValueAndLabel(c.value, "label"), c.accepted) << c.value.description();
        // A refused value leaves the list unchanged, so the count tells the two outcomes apart.
        EXPECT_EQ(list.count(), c.accepted ? 1u : 0u);
    }

    auto record = AddressBookRecord::create();
    // setMultiValue also checks the list's kind against the property: Phone takes a String list
    // and Address a Dictionary list.
    EXPECT_FALSE(
        record->setMultiValue(Property::Phone, AddressBookMultiValue(ListKind::Dictionary)));
    EXPECT_FALSE(record->setMultiValue(Property::Address, AddressBookMultiValue(ListKind::String)));
    AddressBookMultiValue addresses(ListKind::Dictionary);
    addresses.addValueAndLabel(Value::dictionary({{"City", Value::string("X")}}), "work");
    EXPECT_TRUE(record->setMultiValue(Property::Address, addresses));
    EXPECT_FALSE(record->multiValue(Property::Phone));
    EXPECT_TRUE(record->multiValue(Property::Address));
    // An empty list is none, as the book would read it back.
    EXPECT_TRUE(
        record->setMultiValue(Property::Address, AddressBookMultiValue(ListKind::Dictionary)));
    EXPECT_FALSE(record->multiValue(Property::Address));
}

TEST_F(AddressBookTest, DamagedStorageIsRefusedOrSkippedWithoutHarm) {
    {
        auto book = open();
        book->addRecord(fullRecord());
        ASSERT_TRUE(book->save());
    }
    // Rows another program might have left: an unknown property, a list of the wrong kind,
    // a value that does not read back, a value of the wrong type, a list of a missing person.
    execDirect("INSERT INTO multivalue VALUES (1, 99, 0, 257, 'x', '\"y\"');"
               "INSERT INTO multivalue VALUES (1, 3, 10, 261, 'x', '{}');"
               "INSERT INTO multivalue VALUES (1, 3, 11, 257, 'x', '\"unterminated');"
               "INSERT INTO multivalue VALUES (1, 4, 12, 257, 'x', '42');"
               "INSERT INTO multivalue VALUES (7, 3, 0, 257, 'x', '\"555\"');"
               "INSERT INTO person (kind, organization) VALUES (57, NULL);");
    // Despite the planted rows the book opens and reads two persons: the stored full record,
    // unchanged by the rows added under its ID, and the inserted row, whose kind value reads back
    // as Person.
    auto book = open();
    ASSERT_TRUE(book);
    ASSERT_EQ(book->personCount(), 2u);
    auto first = book->allPeople()[0];
    EXPECT_TRUE(first->hasSameContents(*fullRecord()));
    EXPECT_EQ(book->allPeople()[1]->kind(), AddressBookRecord::Kind::Person);

    // A file that is no database at all.
    FileManager::writeFile(AddressBook::defaultPath(), std::string(4096, 'Z'));
    Error error;
    EXPECT_FALSE(AddressBook::create(&error));
    EXPECT_EQ(error.domain(), "AddressBookErrorDomain");
    // A folder where the file should be.
    FileManager::removeItem(AddressBook::defaultPath());
    // A directory at the database path also makes create fail; the error object is reused, and
    // only the failure is checked.
    FileManager::createDirectory(AddressBook::defaultPath());
    EXPECT_FALSE(AddressBook::create(&error));
}

// The writer's mark is stored and read back; a book stored before entries carried one (no
// such column) reads as before, every entry the user's, and takes marked entries from then on.
TEST_F(AddressBookTest, WritersMarksAreKeptAndOldBooksReadAsTheUsers) {
    // Needed before execDirect, whose sqlite3_open does not create the folder.
    FileManager::createDirectory(
        FileManager::appendingPath(FileManager::documentsDirectory(), AddressBook::kFolderName));
    // Lays out both tables with no origin column, plus one person with a phone entry, as a book
    // stored before entries carried marks would be.
    execDirect("CREATE TABLE person (id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL,"
               " organization TEXT, note TEXT, image BLOB);"
               "CREATE TABLE multivalue (person INTEGER NOT NULL, property INTEGER NOT NULL,"
               " position INTEGER NOT NULL, kind INTEGER NOT NULL, label TEXT NOT NULL,"
               " value TEXT NOT NULL, PRIMARY KEY (person, property, position));"
               "INSERT INTO person (kind, organization, note) VALUES (1, 'First Bank', 'mine');"
               "INSERT INTO multivalue VALUES (1, 3, 0, 257, 'work', '\"555-0100\"');");
    {
        auto book = open();
        ASSERT_TRUE(book);
        ASSERT_EQ(book->personCount(), 1u);
        const auto old = book->allPeople()[0];
        EXPECT_EQ(old->note(), "mine");
        // A person row from that layout reads with no origin at all, not an empty one.
        EXPECT_FALSE(old->origin());
        EXPECT_EQ(old->multiValue(Property::Phone)->entryAt(0).value.str(), "555-0100");

        auto marked = organization("First Bank");
        // A marked record saved into the old-layout file; the book reopened below must return the
        // mark.
        marked->setOrigin("AdNet");
        book->addRecord(marked);
        ASSERT_TRUE(book->save());
    }
    auto book = open();
    ASSERT_EQ(book->personCount(), 2u);
    // The old entry comes first and still has no mark, so saving the marked entry left it
    // unchanged.
    EXPECT_FALSE(book->allPeople()[0]->origin());
    EXPECT_EQ(book->allPeople()[1]->origin(), "AdNet");
    // A changed mark is a change like any other.
    book->allPeople()[1]->setOrigin(std::nullopt);
    EXPECT_TRUE(book->hasUnsavedChanges());
    ASSERT_TRUE(book->save());
    EXPECT_FALSE(open()->allPeople()[1]->origin());
}
