/*
 * Tests the path and string helpers: joining and shortening paths, splitting delimited lists,
 * matching command-line options, counting lines, filtering directory entries, formatting with
 * checked argument types, and matching file masks. Most checks are tables of input and expected
 * output.
 */
#include <gtest/gtest.h>

#include "support/Paths.h"

using namespace lorvane;

TEST(Paths, JoinPath)
{
    struct Case {
        std::string path, name, ext, joined;
    };
    // The ext is added in the first row but not in the second, where the name already has a dot
    // and ext has none; a name that starts with '/' replaces the path, an empty path yields the
    // name alone, and wildcards pass through.
    const Case kCases[] = {
        {"/data", "file", ".ini", "/data/file.ini"},
        {"/data/", "a.b", "ini", "/data/a.b"},
        {"/data", "/x.txt", "", "/x.txt"},
        {"", "x", "", "x"},
        {"/data", "*.jpg", "", "/data/*.jpg"},
        {"/data", "sub/*.png", "", "/data/sub/*.png"},
    };
    for (const auto& c : kCases) EXPECT_EQ(JoinPath(c.path, c.name, c.ext), c.joined) << c.path << " + " << c.name;
    // An empty path gets no delimiter, and a path that already ends in one is left alone.
    EXPECT_EQ(WithTrailingDelimiter(""), "");
    EXPECT_EQ(WithTrailingDelimiter("/a"), "/a/");
    EXPECT_EQ(WithTrailingDelimiter("/a/"), "/a/");
}

TEST(Paths, ShortenPath)
{
    const std::string beach = "/home/user/Pictures/2020/holiday/beach.jpg";  // 42 characters
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // A path is kept only when it is shorter than max, so 42 characters fit 43 but not 42.
    // Otherwise the folders nearest the file are replaced by "...", as many as needed: dropping
    // "holiday" gives 38 characters for max 42, and max 36 also drops "2020", giving 33. A path
    // with no folder to drop keeps the tail of its last part behind "...".
    const Case kCases[] = {
        {beach, 43, beach},
        {beach, 42, "/home/user/Pictures/2020/.../beach.jpg"},
        {beach, 36, "/home/user/Pictures/.../beach.jpg"},
        {std::string(39, 'a'), 40, std::string(39, 'a')},
        {std::string(40, 'a'), 40, "..." + std::string(38, 'a')},
        {"/" + std::string(50, 'b'), 44, "..." + std::string(42, 'b')},
    };
    for (const auto& c : kCases) EXPECT_EQ(ShortenPath(c.in, c.max), c.out) << c.in << " / " << c.max;
}

TEST(Paths, ListsAndOptions)
{
    std::string list = "*.jpg;*.png";
    // Each call returns the text before the delimiter and removes it, together with the delimiter,
    // from the list.
    EXPECT_EQ(ReadNextItem(list, ';'), "*.jpg");
    EXPECT_EQ(ReadNextItem(list, ';'), "*.png");
    EXPECT_EQ(list, "");
    list = ";x";
    // A leading delimiter yields an empty item, and the rest stays in the list.
    EXPECT_EQ(ReadNextItem(list, ';'), "");
    EXPECT_EQ(list, "x");
    list = "*.jpg; *.png";
    ReadNextItem(list, ';');
    // Spaces are not trimmed, so the item keeps its leading space; the mask " *.png" below then
    // matches nothing.
    EXPECT_EQ(ReadNextItem(list, ';'), " *.png");

    std::string arg = "l:de";
    // The text before ':' must be a prefix of the option name; on a match arg is left holding only
    // the value, and "language" is longer than "lang", so arg stays whole.
    EXPECT_TRUE(ReadOption(arg, "lang"));
    EXPECT_EQ(arg, "de");
    arg = "language:de";
    EXPECT_FALSE(ReadOption(arg, "lang"));
    EXPECT_EQ(arg, "language:de");
    // The empty string matches as a prefix, case is ignored, and a longer word fails.
    EXPECT_TRUE(OptionMatches("", "portable"));
    EXPECT_TRUE(OptionMatches("PORT", "portable"));
    EXPECT_FALSE(OptionMatches("portables", "portable"));

    // Each line break adds one, so two CRLF pairs give 3 and empty text gives 1.
    EXPECT_EQ(CountLines("a\r\nb\r\n"), 3);
    EXPECT_EQ(CountLines(""), 1);
    EXPECT_FALSE(IsRealEntry("."));
    EXPECT_FALSE(IsRealEntry(".."));
    EXPECT_TRUE(IsRealEntry(".hidden"));
    // "#x" is rejected once "#" is passed as the second argument.
    EXPECT_FALSE(IsRealEntry("#x", "#"));
    EXPECT_EQ(ReplaceChar("a/b/c", '/', '\\'), "a\\b\\c");
}

TEST(Paths, SafeFormat)
{
    // %s must receive a string and %u an unsigned integer. A wrong type, a missing argument or a
    // directive such as %x returns "Format error: " followed by the unchanged format instead of
    // throwing.
    EXPECT_EQ(SafeFormat("File: %s", {std::string("a.jpg")}), "File: a.jpg");
    EXPECT_EQ(SafeFormat("%u files converted!", {std::uint64_t{12}}), "12 files converted!");
    EXPECT_EQ(SafeFormat("%u files", {std::string("x")}), "Format error: %u files");
    EXPECT_EQ(SafeFormat("%s and %s", {std::string("one")}), "Format error: %s and %s");
    EXPECT_EQ(SafeFormat("100%% %x", {}), "Format error: 100%% %x");
}

TEST(Paths, MatchesMask)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // Case is ignored; '*' spans any run including dots, '?' stands for exactly one character,
    // "*.*" also matches a name without a dot, and a space in the mask is matched literally.
    for (Case c : {Case{"IMAGE.JPG", "*.jpg", true}, Case{"a.jpg", "a*.jpg", true}, Case{"b.jpg", "a*.jpg", false},
                   Case{"x.jpeg", "*.jpg", false}, Case{"ab.png", "?b.png", true}, Case{"b.png", "?b.png", false},
                   Case{"noext", "*.*", true}, Case{".hidden.gif", "*.gif", true}, Case{"a.png", " *.png", false},
                   Case{"a.b.c", "*.c", true}, Case{"abc", "a*b*c*", true}}) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
    }
}
