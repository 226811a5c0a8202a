// The diagnostic log's file as JUCE's FileLogger writes it in the Windows builds, with its bounds:
// a long line cut after its last whole character that fits, and marked; the file cut back to its
// tail whenever it grows past its bound.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const juce::String ellipsis = juce::String::fromUTF8("\xE2\x80\xA6");

juce::StringArray linesOf(const juce::File& file)
{
    juce::StringArray lines;
    lines.addTokens(file.loadFileAsString(), "\r\n", "");
    lines.removeEmptyStrings();
    return lines;
}

TEST(FileLogger, CutsALongLineAtAWholeCharacterAndMarksIt)
{
    const juce::TemporaryFile log(".txt");
    juce::FileLogger logger(log.getFile(), {}, 1000);
    logger.setBounds(64, 0);
    const juce::String a60 = juce::String::repeatedString("a", 60);
    const juce::String euro = juce::String::fromUTF8("\xE2\x82\xAC");
    const struct
    {
        juce::String message, line;
    } rows[] = {
        {a60 + "bcd", a60 + "bcd"},            // 63 bytes: as it is
        {a60 + "bcde", a60 + "bcde"},          // 64 bytes, the bound: as it is
        {a60 + "bcdef", a60 + "b" + ellipsis}, // 65 bytes: 61 of them, and the mark
        {a60 + euro + "zz", a60 + ellipsis},   // the euro sign would be cut: it goes whole
    };
    for (const auto& row : rows)
        logger.logMessage(row.message);
    const juce::StringArray lines = linesOf(log.getFile());
    ASSERT_EQ(lines.size(), 4 + 2) << "the header's two lines, then one a message";
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lines[2 + i], rows[i].line) << "message " << i;
        EXPECT_LE(lines[2 + i].getNumBytesAsUTF8(), 64u);
    }
}

TEST(FileLogger, CutsTheFileBackToItsTailAsItGrowsPastItsBound)
{
    const juce::TemporaryFile log(".txt");
    juce::FileLogger logger(log.getFile(), {}, 1000);
    logger.setBounds(0, 4000);
    for (int i = 0; i < 200; ++i)
    {
        logger.logMessage("line " + juce::String(i) + " " + juce::String::repeatedString("x", 40));
        ASSERT_LE(log.getFile().getSize(), 4000 + 60) << "after line " << i;
    }
    const juce::StringArray lines = linesOf(log.getFile());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[lines.size() - 1].startsWith("line 199 "));
    EXPECT_FALSE(lines.contains("line 0 " + juce::String::repeatedString("x", 40)));
}
} // namespace
