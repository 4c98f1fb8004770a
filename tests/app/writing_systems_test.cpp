// Keep labels come in every script: each must show with real glyphs (no empty boxes) in
// the fonts that the views use, and right-to-left names must read right to left.

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QTextLayout>

#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

struct Sample {
    const char* script;
    const char* text;  // UTF-8
    bool rightToLeft;
};

const Sample kSamples[] = {
    {"Chinese", "家族", false},      {"Japanese", "買い物リスト", false},
    {"Korean", "가족 사진", false},  {"Arabic", "عائلة", true},
    {"Hebrew", "משפחה", true},       {"Cyrillic", "Семья", false},
    {"Greek", "Οικογένεια", false},  {"Thai", "ครอบครัว", false},
    {"Devanagari", "परिवार", false},
};

void collectTexts(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item->isVisible()) {
        return;
    }
    if (item->inherits("QQuickText")) {
        out.append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collectTexts(child, out);
    }
}

QQuickItem* textItemShowing(QQuickItem* root, const QString& text) {
    QList<QQuickItem*> texts;
    collectTexts(root, texts);
    for (QQuickItem* item : texts) {
        if (item->property("text").toString() == text) {
            return item;
        }
    }
    return nullptr;
}

// Lays the text out in the font as a Text item does (the font, then the fallback fonts
// that the font database picks per script) and counts the glyphs that no font of that
// chain has: glyph 0 (.notdef), drawn as an empty box. Also names the fonts used.
struct Coverage {
    int missing = 0;
    QStringList families;
};

Coverage coverageOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    Coverage coverage;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (!coverage.families.contains(family)) {
            coverage.families.append(family);
        }
        for (const quint32 glyph : run.glyphIndexes()) {
            coverage.missing += glyph == 0 ? 1 : 0;
        }
    }
    return coverage;
}

// The characters of the text that show as empty boxes on their own, for the message.
QStringList missingCharacters(const QString& text, const QFont& font) {
    QStringList out;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (coverageOf(one, font).missing > 0) {
            out << QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

class WritingSystems : public ::testing::Test {
  protected:
    void SetUp() override {
        LabelIndex index;
        qint64 note = 1;
        for (const Sample& sample : kSamples) {
            index.insert(QString::fromUtf8(sample.text), NoteSet{note++});
        }
        harness_.inputs().setLabelsInvertedIndex(index);
        harness_.inputs().setOtherNotes(NoteSet{1, 2, 3, 4, 5, 6, 7, 8, 9});
        harness_.app().navigator()->push(QStringLiteral("/filter"));
        ASSERT_TRUE(harness_.waitForStackIdle());
        ASSERT_NE(harness_.waitFor(QStringLiteral("labelChip8")), nullptr);
    }

    AppHarness harness_;
};

TEST_F(WritingSystems, EveryTextOnTheFiltersScreenHasAGlyphForEveryCharacter) {
    QList<QQuickItem*> texts;
    collectTexts(harness_.currentScreen(), texts);
    int checked = 0;
    for (QQuickItem* item : texts) {
        const QString text = item->property("text").toString();
        if (text.isEmpty()) {
            continue;
        }
        const QFont font = item->property("font").value<QFont>();
        const Coverage coverage = coverageOf(text, font);
        EXPECT_EQ(coverage.missing, 0)
            << "\"" << text.toStdString() << "\" shows empty boxes for "
            << missingCharacters(text, font).join(QStringLiteral(" ")).toStdString()
            << "; fonts used: " << coverage.families.join(QStringLiteral(", ")).toStdString();
        ++checked;
    }
    // The samples on the chips and the kind cards' words are among the texts checked (the
    // cards draw their symbols as icons).
    for (const Sample& sample : kSamples) {
        EXPECT_NE(textItemShowing(harness_.currentScreen(), QString::fromUtf8(sample.text)),
                  nullptr)
            << sample.script;
    }
    EXPECT_NE(textItemShowing(harness_.currentScreen(), QStringLiteral("Other")), nullptr);
    EXPECT_GT(checked, int(std::size(kSamples)));
}

// A name drawn in a fallback font (CJK, Thai, Devanagari) makes its chip no taller and no
// shorter than a chip in the views' own font.
TEST_F(WritingSystems, ChipsInEveryScriptAreOfOneHeight) {
    harness_.view().grabWindow();
    std::vector<qreal> heights;
    for (int i = 0; i < int(std::size(kSamples)); ++i) {
        QQuickItem* chip = harness_.find(QStringLiteral("labelChip%1").arg(i));
        ASSERT_NE(chip, nullptr) << kSamples[i].script;
        heights.push_back(chip->height());
    }
    for (int i = 1; i < int(heights.size()); ++i) {
        EXPECT_EQ(heights[i], heights[0]) << kSamples[i].script;
    }
}

TEST_F(WritingSystems, ARightToLeftLabelReadsRightToLeftOnItsChip) {
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.script);
        const QString text = QString::fromUtf8(sample.text);
        QQuickItem* label = textItemShowing(harness_.currentScreen(), text);
        ASSERT_NE(label, nullptr);
        // The Text item aligns by the direction that it found in its text.
        const int alignment = label->property("effectiveHorizontalAlignment").toInt();
        EXPECT_EQ(alignment, sample.rightToLeft ? Qt::AlignRight : Qt::AlignLeft);

        // Laid out as the item lays it out, the first character of the name stands at
        // the right end of the line for a right-to-left script.
        QTextLayout layout(label->property("text").toString(),
                           label->property("font").value<QFont>());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        ASSERT_TRUE(line.isValid());
        const qreal firstX = line.cursorToX(0);
        const qreal endX = line.cursorToX(text.size());
        if (sample.rightToLeft) {
            EXPECT_GT(firstX, endX);
        } else {
            EXPECT_LT(firstX, endX);
        }
    }
}

}  // namespace
}  // namespace quillbarge::test
