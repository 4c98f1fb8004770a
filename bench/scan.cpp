// End-to-end speed and memory of the scanning worker over a generated Takeout export.
//
// Generates an export of several archives (notes of realistic size with their HTML
// twins, and large stored attachments of random bytes) into a temporary folder, then
// times, with the page cache warm for both:
//   - the scan: one scanning worker, from its ScanRequest to its ScanResult;
//   - the baseline: `unzip -p <archive> '*.json' > /dev/null` for every archive, which
//     only reads and inflates the note files.
// Generation is not timed and holds one entry in memory at a time. The last line of
// the output holds the figures as name=value pairs.
//
// Options: --notes N (30000), --attachments N (3000), --archives N (3),
// --min-kb N (100) and --max-kb N (5120) for the attachment sizes, --runs N (3; the best
// run of each side counts), --dir PATH (the system's temporary folder), --keep 1 (leave
// the generated archives there).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <zip.h>

#include "engine/runner/metadata_extractor.h"

namespace {

using namespace quillbarge;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Run settings with the defaults listed above; the attachment limits are held in bytes, so parse
// multiplies --min-kb and --max-kb by 1024, and the defaults equal 100 KB and 5120 KB.
struct Options {
    int notes = 30000;
    int attachments = 3000;
    int archives = 3;
    std::uint64_t minAttachmentBytes = 100 * 1024;
    std::uint64_t maxAttachmentBytes = 5 * 1024 * 1024;
    int runs = 3;
    bool keep = false;
    fs::path dir = fs::temp_directory_path();
};

// splitmix64: a fast generator whose whole state is one number, so every note can be
// made again from its own seed whenever libzip asks for its bytes.
struct Rng {
    // The whole generator state: next adds a fixed step to it before mixing, so an Rng built from
    // the same seed replays the same sequence, which is what lets TextSource rebuild a note
    // identically for the size query and again for the read.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Maps a draw into [0, n); n must be above zero, since it is the divisor.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // True for roughly `percent` draws in 100, e.g. chance(3) is true when below(100) returns 0, 1
    // or 2.
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
};

const std::vector<std::string>& vocabulary() {
    // Built once on first use from the fixed seed 7, so every run and every note draws from the
    // same 408 words: 400 made of one to three syllables, then the 8 fixed mixed-script words.
    static const std::vector<std::string> words = [] {
        const char* syllables[] = {"ka", "lo", "mi",  "ten", "sa", "ru",  "be", "qua", "dor",
                                   "fi", "ne", "pol", "gra", "vi", "sto", "el", "un",  "ar"};
        std::vector<std::string> out;
        Rng rng{7};
        for (int i = 0; i < 400; ++i) {
            std::string w;
            const auto n = 1 + rng.below(3);
            for (std::uint64_t k = 0; k < n; ++k) {
                w += syllables[rng.below(std::size(syllables))];
            }
            out.push_back(w);
        }
        // Real notes mix scripts and symbols.
        for (const char* w : {"café", "Grüße", "Ответы", "日本語", "😀", "naïve", "€5", "12계"}) {
            out.push_back(w);
        }
        return out;
    }();
    return words;
}

const char* const labelPool[] = {"Work",  "Home",     "Recipes", "#ideas", "Travel 2024", "Ответы",
                                 "Books", "Shopping", "2fa",     "Garden", "Kids' stuff", "Music"};
const char* const colors[] = {"DEFAULT", "RED", "YELLOW", "GREEN", "BLUE", "CERULEAN", "PURPLE"};

// One line of 3 to 15 space-separated vocabulary words, consuming draws from the caller's Rng so
// the caller's later choices depend on it.
std::string line(Rng& rng) {
    std::string text;
    const auto words = 3 + rng.below(13);
    for (std::uint64_t i = 0; i < words; ++i) {
        if (i) {
            text += ' ';
        }
        text += vocabulary()[rng.below(vocabulary().size())];
    }
    return text;
}

std::string paragraphHtml(const std::string& text, bool bold) {
    // The raw strings keep their backslashes, so the quotes come out as \" and the closing tags as
    // <\/span>; that is what lets this HTML sit inside a JSON string value in noteJson.
    return R"(<p dir=\"ltr\" style=\"line-height:1.38;margin-top:0.0pt;margin-bottom:0.0pt;\">)"
           R"(<span style=\"font-size:16.0pt;font-family:'Google Sans';color:#000000;)"
           R"(background-color:transparent;font-weight:)" +
           std::string(bold ? "700" : "400") +
           R"(;font-style:normal;font-variant:normal;text-decoration:none;)"
           R"(vertical-align:baseline;white-space:pre;white-space:pre-wrap;\">)" +
           text + R"(<\/span><\/p>)";
}

// Names are unique per index because the second number grows by one each time; index 0 gives
// Takeout/Keep/1575643946253.1371478468.png and index 1 gives
// Takeout/Keep/1575643954172.1371478469.jpg, the extension cycling through the three.
std::string attachmentName(int index) {
    const char* ext[] = {".png", ".jpg", ".3gp"};
    return "Takeout/Keep/" + std::to_string(1575643946253LL + index * 7919LL) + "." +
           std::to_string(1371478468 + index) + ext[index % 3];
}

// One note's JSON, 0.5 to 3 KB, in Keep's key order.
std::string noteJson(std::uint64_t seed, int attachmentIndex) {
    // Every draw below comes from this one seed in a fixed order, so the same seed and attachment
    // index always yield the same bytes.
    Rng rng{seed};
    // Target size between 500 and 2999 bytes; the loops below grow the body until the note reaches
    // it.
    const std::size_t target = 500 + rng.below(2500);
    std::string json = "{";
    if (attachmentIndex >= 0) {
        // substr(13) drops the 13-character "Takeout/Keep/" prefix, so the JSON refers to the
        // attachment by its bare file name.
        json += R"("attachments":[{"filePath":")" + attachmentName(attachmentIndex).substr(13) +
                R"(","mimetype":"image/png"}],)";
    }
    json += R"("color":")" + std::string(colors[rng.below(std::size(colors))]) + "\",";
    json += R"("isTrashed":)" + std::string(rng.chance(3) ? "true" : "false");
    json += R"(,"isPinned":)" + std::string(rng.chance(10) ? "true" : "false");
    json += R"(,"isArchived":)" + std::string(rng.chance(20) ? "true" : "false");
    if (rng.chance(15)) {
        json += R"(,"annotations":[{"description":"","source":"WEBLINK","title":")" + line(rng) +
                R"(","url":"https:\/\/example.org\/)" + std::to_string(rng.below(100000)) + "\"}]";
    }
    // About 70% of notes get a title; the rest carry an empty title value.
    const std::string title = rng.chance(70) ? line(rng) : "";
    const std::string tail = R"(,"title":")" + title + R"(","userEditedTimestampUsec":)" +
                             std::to_string(1500000000000000ULL + rng.below(200000000000000ULL)) +
                             R"(,"createdTimestampUsec":)" +
                             std::to_string(1400000000000000ULL + rng.below(100000000000000ULL));
    std::string labels;
    if (rng.chance(60)) {
        labels = R"(,"labels":[)";
        const auto n = 1 + rng.below(3);
        for (std::uint64_t i = 0; i < n; ++i) {
            labels += std::string(i ? "," : "") + R"({"name":")" +
                      labelPool[rng.below(std::size(labelPool))] + "\"}";
        }
        labels += "]";
    }
    // Size of everything except the body, plus a fixed margin, so both body loops can compare
    // against the target before the note is assembled.
    const std::size_t fixed = json.size() + tail.size() + labels.size() + 40;
    if (rng.chance(20)) {  // a checklist
        json += R"(,"listContent":[)";
        const std::size_t start = json.size();
        bool first = true;
        // The `first ||` term makes every checklist hold at least one item even when the fixed
        // part alone already exceeds the target.
        while (first || fixed + (json.size() - start) < target) {
            const std::string item = line(rng);
            json += std::string(first ? "" : ",") + R"({"textHtml":")" +
                    paragraphHtml(item, false) + R"(","text":")" + item + R"(","isChecked":)" +
                    (rng.chance(30) ? "true" : "false") + "}";
            first = false;
        }
        json += "]" + tail + labels + "}";
        return json;
    }
    const bool html = rng.chance(40);
    std::string text;
    std::string textHtml;
    // Text and its HTML form grow together until the note reaches its size.
    while (fixed + text.size() + textHtml.size() + 18 < target) {
        const std::string l = line(rng);
        // Appends a backslash and an n, the JSON escape for a line break, so the text stays valid
        // inside the JSON string.
        text += l + "\\n";
        if (html) {
            textHtml += paragraphHtml(l, rng.chance(10));
        }
    }
    // The title, timestamps and labels follow the body here and after listContent alike;
    // textContentHtml, when present, comes after them.
    json += R"(,"textContent":")" + text + "\"" + tail;
    if (html) {
        json += R"(,"textContentHtml":")" + textHtml + "\"";
    }
    return json + labels + "}";
}

std::string noteHtml(std::uint64_t seed) {
    // XOR-ing the seed gives the HTML twin its own random stream, distinct from its JSON's, while
    // staying reproducible from the note's seed.
    Rng rng{seed ^ 0x5555};
    std::string html =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
        "Strict//EN\"><html><head><style type=\"text/css\">body{font-family:sans-serif}"
        ".note{padding:8px}.heading{color:#888}.title{font-size:1.5em}.RED{background:#f28b82}"
        ".YELLOW{background:#fff475}.GREEN{background:#ccff90}.BLUE{background:#aecbfa}"
        ".chip{border-radius:4px}.label-name{color:#222}</style></head><body>"
        "<div class=\"note\"><div class=\"heading\">Apr 15, 2021, 7:07:43 PM</div><div "
        "class=\"content\">";
    // 3 to 32 lines between the fixed header and footer.
    const auto lines = 3 + rng.below(30);
    for (std::uint64_t i = 0; i < lines; ++i) {
        html += line(rng) + "<br>";
    }
    return html + "</div></div></body></html>";
}

// A libzip source that makes its bytes when libzip reads it, so that writing an
// archive holds one entry at a time.
class GeneratedSource {
  public:
    virtual ~GeneratedSource() = default;
    virtual std::uint64_t size() = 0;
    virtual void open() = 0;
    virtual std::size_t read(std::uint8_t* out, std::size_t len) = 0;
    virtual void close() = 0;

    // libzip drives each entry through this one function; because FREE deletes the object, a
    // GeneratedSource belongs to libzip once zip_source_function has accepted it.
    static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<GeneratedSource*>(user);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                self->open();
                return 0;
            case ZIP_SOURCE_READ:
                return static_cast<zip_int64_t>(self->read(static_cast<std::uint8_t*>(data), len));
            case ZIP_SOURCE_CLOSE:
                self->close();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = self->size();
                st->mtime = 1711987162;
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                // The STAT command reports success by returning the size of the filled structure.
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: {  // never asked for: no command fails
                zip_error_t error;
                zip_error_init(&error);
                const zip_int64_t n = zip_error_to_data(&error, data, len);
                zip_error_fini(&error);
                return n;
            }
            case ZIP_SOURCE_FREE:
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                // Only the readable commands are offered, so libzip cannot seek and must stream
                // each entry from its start.
                return ZIP_SOURCE_SUPPORTS_READABLE;
            default:
                return -1;
        }
    }
};

// Wraps a maker function that must return the same string every time it is called, since size()
// and open() call it separately and the size reported by STAT must match the bytes read.
class TextSource : public GeneratedSource {
  public:
    explicit TextSource(std::function<std::string()> make) : make_(std::move(make)) {}
    // Builds the text once just to learn its length and caches that, dropping the string at once
    // so nothing stays held between the size query and the read.
    std::uint64_t size() override {
        if (!sized_) {
            size_ = make_().size();
            sized_ = true;
        }
        return size_;
    }
    void open() override {
        text_ = make_();
        pos_ = 0;
    }
    std::size_t read(std::uint8_t* out, std::size_t len) override {
        // pos_ never passes text_.size(), so the subtraction cannot wrap; once everything is read,
        // n is 0, which libzip takes as the end of the entry.
        const std::size_t n = std::min(len, text_.size() - pos_);
        std::memcpy(out, text_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // Swapping with an empty string releases the buffer's capacity, not just its contents, so each
    // finished entry gives its memory back.
    void close() override { std::string().swap(text_); }

  private:
    std::function<std::string()> make_;
    std::string text_;
    std::size_t pos_ = 0;
    std::uint64_t size_ = 0;
    bool sized_ = false;
};

// Random bytes taken from one shared random block at an offset of their own.
class BlobSource : public GeneratedSource {
  public:
    BlobSource(const std::vector<std::uint8_t>& block, std::uint64_t size, std::uint64_t offset)
        : block_(block), size_(size), offset_(offset) {}
    std::uint64_t size() override { return size_; }
    void open() override { pos_ = 0; }
    // Copies in pieces that stop at the end of the block and wrap to its start; e.g. with offset_
    // at block size minus 10 and size_ 30, the first piece copies 10 bytes from the block's tail
    // and the second 20 from its head.
    std::size_t read(std::uint8_t* out, std::size_t len) override {
        std::size_t done = 0;
        while (done < len && pos_ < size_) {
            const std::size_t at = (offset_ + pos_) % block_.size();
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({len - done, block_.size() - at, size_ - pos_}));
            std::memcpy(out + done, block_.data() + at, n);
            done += n;
            pos_ += n;
        }
        return done;
    }
    void close() override {}

  private:
    // Held by reference, so the block must outlive the archive's zip_close, which is when libzip
    // reads the sources; generate keeps it alive until it returns.
    const std::vector<std::uint8_t>& block_;
    std::uint64_t size_;
    std::uint64_t offset_;
    std::uint64_t pos_ = 0;
};

// Takes ownership of source: on every path it is either handed to libzip or deleted.
void addEntry(zip_t* zip, const std::string& name, GeneratedSource* source, bool stored) {
    zip_source_t* src = zip_source_function(zip, &GeneratedSource::callback, source);
    if (!src) {
        delete source;
        throw std::runtime_error("zip_source_function: " + std::string(zip_strerror(zip)));
    }
    const zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_source_free sends FREE through the callback, which deletes the GeneratedSource as
        // well.
        zip_source_free(src);
        throw std::runtime_error("zip_file_add " + name + ": " + zip_strerror(zip));
    }
    if (stored &&
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0) {
        // Once zip_file_add has succeeded, the archive owns the source, so only the error is
        // raised here.
        throw std::runtime_error("zip_set_file_compression: " + std::string(zip_strerror(zip)));
    }
}

// paths lists the archives in creation order; attachmentBytes sums the blob sizes; entries counts
// distinct entry names, which main compares with the size of the scan's attachment index.
struct Export {
    std::vector<std::string> paths;
    std::uint64_t attachmentBytes = 0;
    std::size_t entries = 0;
};

Export generate(const Options& o, const fs::path& dir) {
    std::vector<std::uint8_t> block(8 * 1024 * 1024 + 4093);
    {
        // A fixed seed gives the same random block, and so the same attachment bytes, in every
        // run; the scope frees the generator before any archive is written.
        std::mt19937_64 random(42);
        for (auto& b : block) {
            b = static_cast<std::uint8_t>(random());
        }
    }
    // One Rng drives every attachment's size and then its offset, in that order, so the whole
    // export repeats exactly for the same options.
    Rng sizes{99};
    Export out;
    int note = 0;
    int attachment = 0;
    for (int a = 0; a < o.archives; ++a) {
        const fs::path path =
            dir / ("takeout-20240920T140112Z-00" + std::to_string(a + 1) + ".zip");
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) {
            throw std::runtime_error("cannot create " + path.string());
        }
        // Spreads the remainder over the first archives: 30000 notes over 3 gives 10000 each,
        // while 10 notes over 3 gives 4, 3 and 3.
        const int notesHere = o.notes / o.archives + (a < o.notes % o.archives ? 1 : 0);
        const int attachmentsHere =
            o.attachments / o.archives + (a < o.attachments % o.archives ? 1 : 0);
        addEntry(zip, "Takeout/archive_browser.html",
                 new TextSource([] { return std::string(3000, 'x'); }), false);
        for (int i = 0; i < notesHere; ++i, ++note) {
            // Attachments lie among the notes, as in a real export's flat folder.
            const int owned = static_cast<long long>(i) * attachmentsHere / notesHere <
                                      static_cast<long long>(i + 1) * attachmentsHere / notesHere
                                  ? attachment++
                                  : -1;
            // Seeded from the global note number, so notes in different archives never repeat; the
            // lambdas capture seed and owned by value because they run during zip_close, long
            // after this iteration ends.
            const std::uint64_t seed = 1000003ULL * static_cast<std::uint64_t>(note + 1);
            const std::string base = "Takeout/Keep/note " + std::to_string(note);
            addEntry(zip, base + ".json",
                     new TextSource([seed, owned] { return noteJson(seed, owned); }), false);
            addEntry(zip, base + ".html", new TextSource([seed] { return noteHtml(seed); }), false);
            out.entries += 2;
            if (owned >= 0) {
                const std::uint64_t size =
                    o.minAttachmentBytes +
                    sizes.below(o.maxAttachmentBytes - o.minAttachmentBytes + 1);
                addEntry(zip, attachmentName(owned),
                         new BlobSource(block, size, sizes.below(block.size())), true);
                out.attachmentBytes += size;
                ++out.entries;
            }
        }
        addEntry(zip, "Takeout/Keep/Labels.txt", new TextSource([] {
                     std::string text;
                     for (const char* l : labelPool) {
                         text += std::string(l) + "\n";
                     }
                     return text;
                 }),
                 false);
        if (a == 0) {  // the same two names in every archive: one index entry each
            out.entries += 2;
        }
        // zip_close is where every source is generated and written; on failure the message is
        // copied before zip_discard, since the text belongs to the archive handle.
        if (zip_close(zip) < 0) {
            const std::string message = zip_strerror(zip);
            zip_discard(zip);
            throw std::runtime_error("zip_close: " + message);
        }
        out.paths.push_back(path.string());
    }
    return out;
}

// Reads /proc/self/status word by word and returns the number after the given key, e.g. 123456 for
// a line "VmHWM: 123456 kB"; it returns -1 when the key is absent or the file cannot be read.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    while (in >> name) {
        if (name == key) {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

// Forgets the peak so far (Linux 4.0 and later), so that a later VmHWM covers only
// what follows.
bool resetPeak() {
    // Returns false when the file cannot be opened or written, in which case main skips the
    // scans-only peak line.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Chains one unzip per archive with && and ends with true, so the command succeeds only if every
// archive inflates; '*.json' is quoted so unzip, not the shell, matches the pattern.
double timeBaseline(const Export& e) {
    std::string command;
    for (const auto& path : e.paths) {
        command += "unzip -qq -p '" + path + "' '*.json' > /dev/null && ";
    }
    command += "true";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the baseline failed: " + command);
    }
    return seconds(std::chrono::steady_clock::now() - start);
}

struct ScanFigures {
    double seconds = 0;
    std::int64_t notes = 0;
    std::size_t indexed = 0;
    int errors = 0;
};

// Starts a fresh worker for every run; the first message must be the worker's command port, and
// the clock starts only after that handshake, so worker start-up is not timed.
ScanFigures timeScan(const Export& e) {
    ReceivePort ui;
    platform::Worker worker = startScanWorker(ui.sendPort());
    auto first = ui.receive(10s);
    if (!first || !first->is<SendPort>()) {
        throw std::runtime_error("the worker sent no command port");
    }
    ScanFigures f;
    const auto start = std::chrono::steady_clock::now();
    first->as<SendPort>().send(scanRequest(e.paths));
    // Each receive waits up to 600 s; ERROR replies are counted, with the first three printed, and
    // the loop stops at the first COMPLETE reply.
    while (auto m = ui.receive(600s)) {
        if (isScanWorkerExitNotice(*m)) {
            throw std::runtime_error("the worker ended without a result");
        }
        const Map& map = m->as<Map>();
        const std::string& status = map.at("status").as<std::string>();
        if (status == "ERROR") {
            if (++f.errors <= 3) {
                std::cerr << map.at("body").as<std::string>() << "\n";
            }
        } else if (status == "COMPLETE") {
            f.seconds = seconds(std::chrono::steady_clock::now() - start);
            f.notes = map.at("notesTotal").as<std::int64_t>();
            f.indexed = map.at("attachmentIndex").as<Map>().size();
            break;
        }
    }
    // The worker is killed after every scan, whether it completed or not, so no run reuses
    // another's worker.
    worker.kill();
    worker.waitForExit(10s);
    return f;
}

Options parse(int argc, char** argv) {
    Options o;
    // Reads arguments as key/value pairs; an unpaired last argument is ignored, and a non-numeric
    // value makes stoi or stoull throw, which main reports before exiting with 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--notes") {
            o.notes = std::stoi(value);
        } else if (key == "--attachments") {
            o.attachments = std::stoi(value);
        } else if (key == "--archives") {
            o.archives = std::stoi(value);
        } else if (key == "--min-kb") {
            o.minAttachmentBytes = std::stoull(value) * 1024;
        } else if (key == "--max-kb") {
            o.maxAttachmentBytes = std::stoull(value) * 1024;
        } else if (key == "--runs") {
            o.runs = std::stoi(value);
        } else if (key == "--keep") {
            o.keep = value == "1";
        } else if (key == "--dir") {
            o.dir = value;
        } else {
            throw std::runtime_error("unknown option " + key);
        }
    }
    return o;
}

}  // namespace

// Order matters: disk check, generation, then a peak reading before the reset, then the paired
// runs, and the figures line last.
int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        // Mean attachment size times their count; with the defaults, 3000 × (102400 + 5242880) / 2
        // = 8017920000 bytes, about 7646 MB, and the check asks for that plus a tenth plus 1 GiB.
        const std::uint64_t expected = static_cast<std::uint64_t>(o.attachments) *
                                       (o.minAttachmentBytes + o.maxAttachmentBytes) / 2;
        const auto free = fs::space(o.dir).available;
        if (free < expected + expected / 10 + (1ULL << 30)) {
            std::cerr << "Not enough free disk in " << o.dir << ": " << (free >> 20)
                      << " MB free, about " << (expected >> 20) << " MB needed.\n";
            return 1;
        }
        const fs::path dir =
            o.dir / ("quillbarge-bench-scan-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        // Its destructor runs on every way out of the try block, including early returns and
        // exceptions, and uses the error_code overload so removal cannot throw from it.
        struct Cleanup {
            fs::path dir;
            bool keep;
            ~Cleanup() {
                if (keep) {
                    std::cout << "kept " << dir << "\n";
                    return;
                }
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } cleanup{dir, o.keep};

        const auto genStart = std::chrono::steady_clock::now();
        const Export e = generate(o, dir);
        std::uint64_t archiveBytes = 0;
        for (const auto& p : e.paths) {
            archiveBytes += fs::file_size(p);
        }
        // Read before resetPeak, so this value is the generation's peak only.
        const long generationPeakKb = statusKb("VmHWM:");
        std::cout << "generated " << e.paths.size() << " archives, " << e.entries << " entries, "
                  << (archiveBytes >> 20) << " MB (attachments " << (e.attachmentBytes >> 20)
                  << " MB) in " << seconds(std::chrono::steady_clock::now() - genStart)
                  << " s; peak " << generationPeakKb / 1024 << " MB\n";
        const bool peakReset = resetPeak();

        // Starts far above any real time so the first run's figures replace it.
        double baseline = 1e9;
        ScanFigures scan;
        scan.seconds = 1e9;
        for (int run = 0; run < o.runs; ++run) {
            const double b = timeBaseline(e);
            const ScanFigures s = timeScan(e);
            std::cout << "run " << run + 1 << ": scan " << s.seconds << " s, baseline " << b
                      << " s\n";
            // Any run whose note count, error count or indexed entries differ from the generated
            // export ends the program with 1 before the figures line is printed.
            if (s.notes != o.notes || s.errors != 0 || s.indexed != e.entries) {
                std::cerr << "unexpected result: " << s.notes << " notes, " << s.errors
                          << " errors, " << s.indexed << " entries indexed (expected " << o.notes
                          << ", 0, " << e.entries << ")\n";
                return 1;
            }
            baseline = std::min(baseline, b);
            if (s.seconds < scan.seconds) {
                scan = s;
            }
        }
        // The reset may have lowered VmHWM, so the larger of the two readings keeps the peak of
        // the whole process.
        const long peakKb = std::max(generationPeakKb, statusKb("VmHWM:"));
        if (peakReset) {
            std::cout << "peak during the scans alone: " << statusKb("VmHWM:") / 1024.0 << " MB\n";
        }
        std::printf("scan_s=%.3f baseline_s=%.3f ratio=%.2f peak_rss_mb=%.1f\n", scan.seconds,
                    baseline, scan.seconds / baseline, peakKb / 1024.0);
        return 0;
    } catch (const std::exception& ex) {
        std::cerr << "bench_scan: " << ex.what() << "\n";
        return 1;
    }
}
