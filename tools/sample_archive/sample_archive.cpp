/*
 * Builds a fixed set of notes in an export's layout and writes them into a ZIP archive, together
 * with one picture and a list of labels. notes() describes each note as a Note, and noteJson turns
 * it into ordered JSON. sampleArchiveEntries gathers the JSON files, the PNG from picture() and
 * Labels.txt under one folder prefix, in that order. writeSampleArchive hands those entries to
 * libzip with one fixed modification time, so the stored times do not depend on when the archive
 * is made.
 */
#include "tools/sample_archive/sample_archive.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include <zip.h>
#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace quillbarge::sample {

namespace {

using Json = nlohmann::ordered_json;

// Every entry name starts with this prefix.
const std::string folder = "Takeout/Keep/";
// Used both as the picture's name in the archive and as the garden note's attachment path, so the
// two always match.
const std::string pictureName = "1718013600000.2718281828.png";

// Microseconds since the epoch of a day in June 2024 plus some minutes.
std::int64_t usec(int day, int minutes) {
    const std::int64_t june1 = 1717200000;  // 2024-06-01T00:00:00Z
    // Day 1 adds nothing to june1. For example, usec(3, 90) is (june1 + 2 * 86400 + 90 * 60) *
    // 1,000,000.
    return (june1 + std::int64_t(day - 1) * 86400 + std::int64_t(minutes) * 60) * 1000000;
}

// One formatted run of text as the export writes it.
std::string span(const std::string& text, bool bold = false, bool italic = false,
                 bool underline = false) {
    // Only weight, style and decoration vary. Bold gives 700 instead of 400, italic sets
    // font-style, and underline also adds the two decoration-skip properties.
    std::string style =
        "font-size:16.0pt;font-family:'Google Sans';color:#000000;"
        "background-color:transparent;font-weight:" +
        std::string(bold ? "700" : "400") + ";font-style:" + (italic ? "italic" : "normal") +
        ";font-variant:normal;text-decoration:" + (underline ? "underline" : "none") + ";" +
        (underline ? "-webkit-text-decoration-skip:none;text-decoration-skip-ink:none;" : "") +
        "vertical-align:baseline;white-space:pre;white-space:pre-wrap;";
    return "<span style=\"" + style + "\">" + text + "</span>";
}

std::string paragraph(const std::string& spans) {
    return "<p dir=\"ltr\" style=\"line-height:1.38;margin-top:0.0pt;margin-bottom:0.0pt;\">" +
           spans + "</p>";
}

// Fields left null or empty are left out of the JSON. The exception is text, which is written
// whenever list is null, even when empty.
struct Note {
    std::string file;  // base name of the JSON file
    std::string title;
    std::string color = "DEFAULT";
    bool pinned = false;
    bool archived = false;
    bool trashed = false;
    std::string text;  // textContent; ignored for a check list
    std::string html;  // textContentHtml, when formatted
    Json list;         // listContent, for a check list
    std::vector<std::string> labels;
    Json annotations;
    Json attachments;
    int day = 1;
    int minutes = 0;
};

// ordered_json keeps keys in the order they are set here. The edited time is always 90 minutes
// after the created time.
Json noteJson(const Note& note) {
    Json o = Json::object();
    if (!note.attachments.is_null()) {
        o["attachments"] = note.attachments;
    }
    o["color"] = note.color;
    o["isTrashed"] = note.trashed;
    o["isPinned"] = note.pinned;
    o["isArchived"] = note.archived;
    if (!note.annotations.is_null()) {
        o["annotations"] = note.annotations;
    }
    // A note gets either textContent or listContent, never both.
    if (note.list.is_null()) {
        o["textContent"] = note.text;
    } else {
        o["listContent"] = note.list;
    }
    o["title"] = note.title;
    o["userEditedTimestampUsec"] = usec(note.day, note.minutes + 90);
    o["createdTimestampUsec"] = usec(note.day, note.minutes);
    if (!note.html.empty()) {
        o["textContentHtml"] = note.html;
    }
    if (!note.labels.empty()) {
        Json labels = Json::array();
        for (const auto& name : note.labels) {
            // Each label becomes an object with a single "name" key.
            labels.push_back({{"name", name}});
        }
        o["labels"] = labels;
    }
    return o;
}

Json item(const std::string& text, bool checked) {
    return {{"text", text}, {"isChecked", checked}};
}

std::vector<Note> notes() {
    std::vector<Note> all;

    // The notes cover pinned, archived, trashed, and pinned-and-archived notes, check lists,
    // formatted text, a web link annotation, an attachment and untitled notes. Every label used is
    // one of the three in Labels.txt.
    Note welcome;
    welcome.file = "Welcome to the sample notes";
    welcome.title = "Welcome to the sample notes";
    welcome.pinned = true;
    welcome.color = "YELLOW";
    welcome.text =
        "These notes show what a copy looks like.\nEach one becomes a page in a new "
        "Notion database, with its labels, colour and dates.\n";
    welcome.labels = {"Ideas"};
    welcome.day = 3;
    all.push_back(welcome);

    Note shopping;
    shopping.file = "Weekend shopping";
    shopping.title = "Weekend shopping";
    shopping.color = "GREEN";
    // A mix of checked and unchecked items; being a list, this note gets no textContent.
    shopping.list = Json::array({item("Bread", true), item("Apples", false),
                                 item("Coffee beans", false), item("Washing-up liquid", true)});
    shopping.day = 4;
    shopping.minutes = 600;
    all.push_back(shopping);

    Note soup;
    soup.file = "Tomato soup";
    soup.title = "Tomato soup";
    soup.color = "RED";
    soup.text =
        "Soften an onion in olive oil.\nAdd two tins of tomatoes and a pinch of sugar.\n"
        "Simmer for twenty minutes, then blend.\n";
    // The HTML repeats the plain text, with one bold, one italic and one underlined run, one in
    // each paragraph.
    soup.html = paragraph(span("Soften an onion in ") + span("olive oil", true) + span(".")) +
                paragraph(span("Add two tins of tomatoes and ") +
                          span("a pinch of sugar", false, true) + span(".")) +
                paragraph(span("Simmer for twenty minutes, then ") +
                          span("blend", false, false, true) + span("."));
    soup.labels = {"Recipes"};
    soup.day = 5;
    all.push_back(soup);

    Note trip;
    trip.file = "Coast walk";
    trip.title = "Coast walk";
    trip.color = "BLUE";
    trip.pinned = true;
    trip.text =
        "Start at the harbour, follow the cliff path north and take the bus back.\n"
        "https://example.com/coast-walk\n";
    // The annotation's url is also the last line of the note's text.
    trip.annotations = Json::array({{{"description", "A ten-mile walk along the cliffs."},
                                     {"source", "WEBLINK"},
                                     {"title", "Coast walk route"},
                                     {"url", "https://example.com/coast-walk"}}});
    trip.labels = {"Travel", "Ideas"};
    trip.day = 6;
    all.push_back(trip);

    Note packing;
    packing.file = "Packing list";
    packing.title = "Packing list";
    packing.list =
        Json::array({item("Walking boots", false), item("Rain jacket", false), item("Map", true)});
    packing.labels = {"Travel"};
    packing.day = 7;
    all.push_back(packing);

    Note garden;
    // Untitled, so the file's base name differs from its empty title. Its attachment points at the
    // picture entry.
    garden.file = "2024-06-08T09_15_00.000+01_00";
    garden.title = "";
    garden.color = "TEAL";
    garden.text = "Sketch of the new flower bed by the fence.\n";
    garden.attachments = Json::array({{{"filePath", pictureName}, {"mimetype", "image/png"}}});
    garden.labels = {"Ideas"};
    garden.day = 8;
    all.push_back(garden);

    Note pancakes;
    pancakes.file = "Pancakes";
    pancakes.title = "Pancakes";
    pancakes.archived = true;
    pancakes.text = "100 g flour, 2 eggs, 300 ml milk. Rest the batter for half an hour.\n";
    pancakes.labels = {"Recipes"};
    pancakes.day = 9;
    all.push_back(pancakes);

    Note oldTrip;
    oldTrip.file = "Train times";
    oldTrip.title = "Train times";
    oldTrip.archived = true;
    oldTrip.color = "GRAY";
    oldTrip.text = "08:12 to the city, change at the junction.\n";
    oldTrip.labels = {"Travel"};
    oldTrip.day = 10;
    all.push_back(oldTrip);

    Note draft;
    draft.file = "Old draft";
    draft.title = "Old draft";
    // The only trashed note, and it has no labels.
    draft.trashed = true;
    draft.text = "A first try at the garden plan, kept in the bin.\n";
    draft.day = 11;
    all.push_back(draft);

    Note phone;
    // No colour is set, so it keeps "DEFAULT". Like the garden note, it has an empty title.
    phone.file = "2024-06-12T18_40_00.000+01_00";
    phone.title = "";
    phone.text = "Call the library about the book club on Thursday.\n";
    phone.day = 12;
    all.push_back(phone);

    Note films;
    films.file = "Films to watch";
    films.title = "Films to watch";
    films.color = "PURPLE";
    films.list = Json::array(
        {item("Something with a heist", false), item("The one about the lighthouse", false)});
    films.day = 13;
    all.push_back(films);

    Note quote;
    quote.file = "Bread ratio";
    quote.title = "Bread ratio";
    // The only note that is both pinned and archived.
    quote.pinned = true;
    quote.archived = true;
    quote.color = "ORANGE";
    quote.text = "Five parts flour, three parts water, salt and yeast to taste.\n";
    quote.labels = {"Recipes"};
    quote.day = 14;
    all.push_back(quote);

    return all;
}

std::vector<std::uint8_t> picture() {
    QImage image(96, 64, QImage::Format_RGB32);
    // Fixed, so the encoding does not depend on the screen of the machine that runs it.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(QColor(0xE8, 0xF5, 0xE9));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x79, 0x55, 0x48));
    // The strip covers the bottom 16 rows, y 48 to 63.
    painter.drawRect(0, 48, 96, 16);
    const QColor petals[] = {QColor(0xE9, 0x1E, 0x63), QColor(0xFF, 0xC1, 0x07),
                             QColor(0x3F, 0x51, 0xB5)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(QColor(0x38, 0x8E, 0x3C));
        // Flowers are 28 px apart. For i = 2 the stem starts at x = 74, and the head, with an 8 px
        // radius, is centred at (75, 24).
        painter.drawRect(18 + i * 28, 28, 3, 22);
        painter.setBrush(petals[i]);
        painter.drawEllipse(QPoint(19 + i * 28, 24), 8, 8);
    }
    // Painting is ended before the image is saved, so every shape drawn is in it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

std::vector<Entry> sampleArchiveEntries() {
    std::vector<Entry> entries;
    for (const Note& note : notes()) {
        // dump() with no indent writes each note as compact JSON.
        entries.push_back({folder + note.file + ".json", bytesOf(noteJson(note).dump())});
    }
    entries.push_back({folder + pictureName, picture()});
    entries.push_back({folder + "Labels.txt", bytesOf("Ideas\nRecipes\nTravel\n")});
    return entries;
}

void writeSampleArchive(const std::filesystem::path& path) {
    // Kept in a local for the whole function, because libzip reads the buffers only at zip_close.
    const std::vector<Entry> entries = sampleArchiveEntries();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create " + path.string());
    }
    // The message is taken before zip_discard frees the archive.
    const auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    const time_t entryTime = 1718445600;  // 2024-06-15T10:00:00Z
    for (const Entry& entry : entries) {
        // libzip reads the buffers when the archive is closed; `entries` outlives that.
        zip_source_t* source =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        if (!source) {
            fail("zip_source_buffer");
        }
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The source is freed here only when zip_file_add fails; on success libzip owns it.
            zip_source_free(source);
            fail("zip_file_add " + entry.name);
        }
        if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entryTime, 0) < 0) {
            fail("zip_file_set_mtime");
        }
    }
    if (zip_close(archive) < 0) {
        fail("zip_close");
    }
}

}  // namespace quillbarge::sample
