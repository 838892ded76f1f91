/*
 * Tests the INI helpers: history lists kept under numbered keys of a section, the move-to-front
 * rule for adding to a history, writing and erasing single keys, and the folder dialog state
 * through a TIniFile. Each test works in its own TempDir. Tests that check a result reopen the
 * file or read its text, so what they see is what reached the disk.
 */
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "support/IniFile.h"

using namespace lorvane;
using namespace lorvane::test;

TEST(IniFile, HistoryLists)
{
    TempDir dir;
    const std::string ini = dir.file("lorvane.ini");
    // The fixture has a comment line, a section spelled "source" whose keys use three casings with
    // an empty History1, a section with no keys, and a section whose only key is empty, one shape
    // for each row of the table below.
    WriteFileBytes(ini, "; kept\n[Config]\nCompress=1\n\n[source]\nhistory0=a\nHistory1=\nHISTORY2=c\n\n[Empty]\n[Blank]\nHistory0=\n");
    struct Case {
        const char* section;
        std::vector<std::string> before, after;
    };
    const Case kCases[] = {
        {"Source", {"x"}, {"a", "c"}},   // holes are skipped, names match in any case
        {"Missing", {"x"}, {"x"}},       // no section: the list stays
        {"Empty", {"x"}, {"x"}},         // a section without keys: the list stays
        {"Blank", {"x"}, {}},            // keys that are all empty: the list empties
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.section);
        std::vector<std::string> list = c.before;
        // An empty key prefix gives keys named History0, History1 and so on, 8 is the most entries
        // read, and false leaves the values undecoded.
        LoadHistory(ini, c.section, "", list, 8, false);
        EXPECT_EQ(list, c.after);
    }

    // Erase drops the keys of a longer earlier list; other sections and comments stay.
    std::vector<std::string> eight = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // Writes History0 to History7 into "Dest" so that the next, shorter save has stale keys to
    // remove.
    ASSERT_TRUE(SaveHistory(ini, "Dest", "", true, eight, 8, false));
    ASSERT_TRUE(SaveHistory(ini, "DEST", "", true, {"a", "b", "c"}, 8, false));
    TIniFile f(ini);
    // The section is found by a name of another case, and its key names come back in file order:
    // only the three keys of the shorter list remain.
    EXPECT_EQ(f.ReadSection("dest"), (std::vector<std::string>{"History0", "History1", "History2"}));
    EXPECT_EQ(f.ReadString("Config", "compress"), "1");
    EXPECT_NE(ReadFileText(ini).find("; kept"), std::string::npos);

    // Encoding of double quotes.
    ASSERT_TRUE(SaveHistory(ini, "Files", "Pat", false, {"say \"hi\""}, 8, true));
    // With the last flag true and the prefix "Pat", the key is Pat0 and each double quote is
    // stored as '#'; loading with the same flag turns them back.
    EXPECT_EQ(TIniFile(ini).ReadString("Files", "Pat0"), "say #hi#");
    std::vector<std::string> back;
    LoadHistory(ini, "Files", "Pat", back, 8, true);
    EXPECT_EQ(back, (std::vector<std::string>{"say \"hi\""}));
}

TEST(IniFile, AddToHistory)
{
    std::vector<std::string> list = {"/Doc", "/pics", "/Tmp"};
    // "/PICS" matches "/pics" regardless of case, so the entry that is already there moves to the
    // front in its stored spelling instead of being added twice.
    AddToHistory(list, "/PICS", 8);
    EXPECT_EQ(list, (std::vector<std::string>{"/pics", "/Doc", "/Tmp"}));
    std::vector<std::string> full = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // A list already at the limit of 8 takes the new entry first and loses its last one, "8".
    AddToHistory(full, "new", 8);
    EXPECT_EQ(full, (std::vector<std::string>{"new", "1", "2", "3", "4", "5", "6", "7"}));
    // An empty entry is ignored and the list is left as it was.
    AddToHistory(full, "", 8);
    EXPECT_EQ(full.front(), "new");
    AddToHistory(full, "NEW", 8);  // already first: kept as stored
    EXPECT_EQ(full.front(), "new");
    std::vector<std::string> empty;
    // An empty list simply receives the entry.
    AddToHistory(empty, "/first", 8);
    EXPECT_EQ(empty, std::vector<std::string>{"/first"});
}

TEST(IniFile, SingleKeys)
{
    TempDir dir;
    const std::string ini = dir.file("x.ini");
    EXPECT_TRUE(WriteIniBool(ini, "Config", "Color", true));
    EXPECT_TRUE(WriteIniInteger(ini, "Config", "Left", -12));
    // A section and key spelled in other cases overwrite the existing Color value in place, and
    // the file keeps the first spelling of both.
    EXPECT_TRUE(WriteIniString(ini, "config", "COLOR", "0"));
    EXPECT_EQ(ReadFileText(ini), "[Config]\nColor=0\nLeft=-12\n");
    // Erasing the only section, by a name of another case, leaves the file with no text at all.
    EXPECT_TRUE(EraseIniSection(ini, "CONFIG"));
    EXPECT_EQ(ReadFileText(ini), "");
    EXPECT_TRUE(FlushIniFile(ini));
    // A folder that does not exist makes the write return false instead of throwing.
    EXPECT_FALSE(WriteIniString(dir.file("no/such/x.ini"), "a", "b", "c"));
}

TEST(IniFile, FolderDialogSection)
{
    TempDir dir;
    TIniFile ini(dir.file("x.ini"));
    TFolderDialogState s;
    for (int i = 0; i < 20; ++i) s.History.push_back("/f" + std::to_string(i));
    s.Top = 10, s.Left = -5, s.Height = 400, s.DirWidth = 200, s.FileWidth = 300, s.FileView = true;
    // The save changes only the TIniFile in memory, and UpdateFile writes it out, which is why the
    // results are read through a second TIniFile.
    SaveFolderDialogState(ini, "DirDialog", s);
    ASSERT_TRUE(ini.UpdateFile());
    TIniFile back(dir.file("x.ini"));
    EXPECT_EQ(back.ReadString("DirDialog", "History19"), "/f19");  // all written
    // The boolean is stored as "1" under the key spelled "Fileview".
    EXPECT_EQ(back.ReadString("DirDialog", "Fileview"), "1");
    TFolderDialogState t;
    LoadFolderDialogState(back, "DirDialog", t);
    EXPECT_EQ(t.History.size(), 15u);  // the first 15 read back
    EXPECT_EQ(t.Left, -5);
    EXPECT_EQ(t.FileWidth, 300);
    EXPECT_TRUE(t.FileView);
}
