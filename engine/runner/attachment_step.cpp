// The attachment step: one attachment of a note, found in the archives, squashed or
// converted when needed, uploaded into a single-part Notion file upload and appended
// to the note's page as an image or audio block.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/helpers/errors.h"
#include "engine/helpers/file_size_formatter.h"
#include "engine/helpers/limits.h"
#include "engine/helpers/retry_after.h"
#include "engine/runner/upload_run_state.h"
#include "platform/media_type.h"
#include "platform/worker.h"

#include <QUrl>

namespace quillbarge {

namespace {

// Audio MIME types that are converted to m4a before upload; the match is exact, so both
// "audio/amr" and "audio/AMR" are listed.
const char* const audioTypes[] = {"audio/aac",   "audio/x-aac", "audio/aacp",
                                  "audio/3gp",   "audio/3gpp",  "video/3gpp",
                                  "audio/3gpp2", "audio/amr",   "audio/AMR"};

bool isAudioToConvert(const std::string& mimeType) {
    for (const char* t : audioTypes) {
        if (mimeType == t) {
            return true;
        }
    }
    return false;
}

// Throws TypeError when the key is missing or holds any non-string JSON value, such as a number.
std::string requiredText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        throw TypeError(std::string("attachment \"") + key + "\" is not a text");
    }
    return it->get<std::string>();
}

// Only A..Z change; bytes outside ASCII pass through as they are.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The same path with the other spelling of the JPEG extension: Keep's notes name
// ".jpeg" files that exports hold as ".jpg", and the reverse.
std::optional<std::string> otherJpegSpelling(const std::string& path) {
    // The last dot counts only when no '/' follows it, so "a.b/photo" has no extension rather than
    // "b/photo".
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return std::nullopt;
    }
    const std::string ext = lowerAscii(path.substr(dot + 1));
    if (ext == "jpeg") {
        return path.substr(0, dot) + ".jpg";
    }
    if (ext == "jpg") {
        return path.substr(0, dot) + ".jpeg";
    }
    return std::nullopt;
}

// A located entry with the archive it lives in and that archive's path; all three are null when
// nothing was found.
struct Found {
    ZipArchive* archive = nullptr;
    const ZipArchive::Entry* entry = nullptr;
    const std::string* archivePath = nullptr;
};

// The entry in the archive being walked, else in the archive that the attachment index
// names for it.
Found lookUp(UploadRunState& run, const std::string& entryPath, ZipArchive& walked,
             const std::string& walkedPath) {
    // An entry of that name that is a folder counts as not found here.
    if (const auto* e = walked.find(entryPath); e && e->isFile) {
        return {&walked, e, &walkedPath};
    }
    auto indexed = run.bundle.attachmentIndex.find(entryPath);
    // When the index names the archive already searched, loading it again would find nothing new,
    // so the lookup stops.
    if (indexed == run.bundle.attachmentIndex.end() || indexed->second == walkedPath) {
        return {};
    }
    // A null result from getOrLoadArchive counts as not found.
    if (ZipArchive* other = run.getOrLoadArchive(indexed->second)) {
        if (const auto* e = other->find(entryPath); e && e->isFile) {
            return {other, e, &indexed->second};
        }
    }
    return {};
}

// The file is removed only after a successful read; a failed read throws and leaves it on disk.
Bytes readAndDelete(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the converted file " + file.string());
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read the converted file " + file.string());
    }
    in.close();
    std::filesystem::remove(file);
    return bytes;
}

// True when both addresses name the same scheme, host and port (a missing port is the
// scheme's default), so that the secret of one goes to no other server.
bool sameOrigin(const std::string& a, const std::string& b) {
    const QUrl x(QString::fromStdString(a), QUrl::StrictMode);
    const QUrl y(QString::fromStdString(b), QUrl::StrictMode);
    const auto defaultPort = [](const QUrl& url) {
        return url.port(url.scheme() == QStringLiteral("https")  ? 443
                        : url.scheme() == QStringLiteral("http") ? 80
                                                                 : -1);
    };
    return x.isValid() && y.isValid() && !x.host().isEmpty() && x.scheme() == y.scheme() &&
           x.host() == y.host() && defaultPort(x) == defaultPort(y);
}

// Replaces the text after the last dot, or appends when there is none: "clip.3gp" and "clip" both
// give "clip.m4a".
std::string withM4aExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".m4a";
}

// How one try of a step ended.
enum class Try {
    succeeded,
    failed,   // another try may succeed
    refused,  // an answer that the same request cannot change: no further try
};

// Counts an attachment of `size` bytes (the bytes at hand) as skipped.
void countSkipped(UploadRunState& run, std::size_t size) {
    // Every skip counts once; a skip whose bytes exceed kUploadLimitBytes also counts in the
    // over-limit counter.
    run.counters().skippedAttachmentsCount += 1;
    if (size > static_cast<std::size_t>(kUploadLimitBytes)) {
        run.counters().skippedOverLimitAttachmentsCount += 1;
    }
}

// Runs one attempt of a step up to N times; `attempt` tells how it ended and describes a
// failure through `failure`. After a failed try below N the retry line follows; after
// the last try, or a refusal, the attachment of `size` bytes counts as skipped and the
// final line follows; with N below 1 it counts as skipped without a line. Lines follow
// the step's wording.
template <class Attempt, class RetryLine, class FinalLine>
bool tryUpTo(std::int64_t n, Attempt attempt, RetryLine retryLine, FinalLine finalLine,
             UploadRunState& run, std::size_t size) {
    // A failed try i below n prints the retry line with i and goes on. A failure on try n, or any
    // refusal, counts the skip and prints the final line at once. With n = 3, two failures and
    // then a success give two retry lines and true.
    for (std::int64_t i = 1; i <= n; ++i) {
        std::string failure;
        const Try outcome = attempt(failure);
        if (outcome == Try::succeeded) {
            return true;
        }
        if (i < n && outcome == Try::failed) {
            run.portPrint(retryLine(failure, i), MessageStatus::verbose);
        } else {
            countSkipped(run, size);
            run.portPrint(finalLine(failure), MessageStatus::error);
            return false;
        }
    }
    // Reached only when n is below 1, because every path through the loop returns on its last try.
    countSkipped(run, size);
    return false;
}

// Whether a resend can change an upload's answer: a client error other than 408 (time-out),
// 409 (conflict) and 429 (too many requests) is final.
bool refusesUpload(int status) {
    // For example, 400 and 413 refuse, while 408, 409, 429 and every status outside 400..499 leave
    // room for another try.
    return status >= 400 && status < 500 && status != 408 && status != 409 && status != 429;
}

// One row per image type that can be squashed: the MIME type it matches and the words for its log
// lines.
struct Squash {
    const char* mimeType;
    const char* kind;
    const char* announceVerb;
    const char* failureVerb;
};

const Squash squashRows[] = {
    {"image/jpeg", "JPEG", "Squashing", "squash"},
    {"image/png", "PNG", "Shrinking", "shrink"},
    {"image/webp", "WebP", "Squashing", "squash"},
};

// The converter is picked by the row's kind text; any kind other than JPEG or PNG goes to the WebP
// converter.
Bytes squashWith(UploadRunState& run, const Squash& row, const Bytes& bytes) {
    const std::string kind = row.kind;
    if (kind == "JPEG") {
        return run.jpegConverter.shrinkJpegToMaxBytes(bytes);
    }
    if (kind == "PNG") {
        return run.pngConverter.shrinkPngToMaxBytes(bytes);
    }
    return run.webpConverter.shrinkWebpToMaxBytes(bytes);
}

// Sends the bytes once, and again after each 429 or 529 answer (Notion asking to come
// back later, having stored nothing) once its Retry-After has passed, up to five times.
// Gives the last answer; a kill during a wait ends the wait and gives the answer at hand.
platform::HttpResponse sendUploadBytes(UploadRunState& run, const platform::HttpRequest& upload,
                                       const std::string& name) {
    // retry counts the resends. A come-back-later answer is resent only while retry is at most
    // kMaxComeBackLaterRetries, so there are at most that many plus one sends.
    for (int retry = 1;; ++retry) {
        platform::HttpResponse response = run.uploadClient.send(upload);
        if (!asksToComeBackLater(response.status) || retry > kMaxComeBackLaterRetries) {
            return response;
        }
        const int wait = retryAfterSeconds(response.header("Retry-After"));
        run.portPrint("Notion answered the upload of \"" + name + "\" with status " +
                          std::to_string(response.status) + ": waiting " + secondsText(wait) +
                          " before retry " + std::to_string(retry) + " of " +
                          std::to_string(kMaxComeBackLaterRetries) + "...",
                      MessageStatus::verbose);
        // sleepFor gives false when the worker is stopped during the wait. The 429 or 529 answer
        // at hand is then returned, and the caller takes it as a failed try.
        if (!platform::thisWorker::sleepFor(std::chrono::seconds(wait))) {
            return response;
        }
    }
}

}  // namespace

// Resolves the attachment's path against the note's folder and reads its bytes, squashing or
// converting them where needed. Three steps with retries follow: create an upload slot, send the
// bytes, attach the block. A failure in any step counts the attachment as skipped and returns
// without throwing. Malformed attachment or slot JSON throws TypeError, and a failed read of a
// converted file throws runtime_error.
void processAttachment(UploadRunState& run, const Json& attachment, const std::string& title,
                       const std::string& pageId, const std::string& noteEntryName,
                       ZipArchive& archive, const std::string& archivePath) {
    if (!attachment.is_object()) {
        throw TypeError(std::string("an attachment is ") + attachment.type_name() +
                        ", not an object");
    }
    const std::string filePath = requiredText(attachment, "filePath");
    std::string mimeType = requiredText(attachment, "mimetype");
    std::string name = baseName(filePath);
    // Note "Takeout/Keep/a.json" with filePath "b.jpg" gives "Takeout/Keep/b.jpg"; a note at the
    // archive root adds no prefix.
    const auto slash = noteEntryName.rfind('/');
    const std::string entryPath =
        (slash == std::string::npos ? std::string() : noteEntryName.substr(0, slash + 1)) +
        filePath;

    Found found = lookUp(run, entryPath, archive, archivePath);
    if (!found.entry) {
        // The other JPEG spelling is tried only when the exact name is missing, in both the walked
        // archive and the indexed one.
        if (auto other = otherJpegSpelling(entryPath)) {
            found = lookUp(run, *other, archive, archivePath);
        }
    }
    if (!found.entry) {
        run.counters().skippedAttachmentsCount += 1;
        run.portPrint("Attachment file not found in archive: " + entryPath, MessageStatus::error);
        return;
    }
    Bytes bytes;
    try {
        bytes = found.archive->read(*found.entry);
    } catch (const ZipError& e) {
        run.counters().skippedAttachmentsCount += 1;
        run.portPrint("Failed to read attachment file " + entryPath + ": " + errorText(e),
                      MessageStatus::error);
        return;
    }

    // A row applies only to its exact MIME type and only when the bytes exceed kUploadLimitBytes;
    // the rows hold distinct types, so at most one squashes.
    if (run.bundle.squashAttachments) {
        for (const Squash& row : squashRows) {
            if (mimeType != row.mimeType ||
                bytes.size() <= static_cast<std::size_t>(kUploadLimitBytes)) {
                continue;
            }
            run.portPrint(
                std::string(row.kind) + " attachment " + name + " for \"" + title + "\" is " +
                    FileSizeFormatter::formatBytes(static_cast<std::int64_t>(bytes.size())) +
                    ", which over the 5MB size limit. " + row.announceVerb + "...",
                MessageStatus::verbose);
            // Any std::exception from the converter skips the attachment and counts it as over the
            // limit, since the converter only runs on oversized bytes.
            try {
                bytes = squashWith(run, row, bytes);
            } catch (const std::exception& e) {
                run.counters().skippedAttachmentsCount += 1;
                run.counters().skippedOverLimitAttachmentsCount += 1;
                run.portPrint(std::string("Could not ") + row.failureVerb + " " + row.kind +
                                  " attachment to under the 5MB size limit: " + errorText(e),
                              MessageStatus::error);
                return;
            }
            run.portPrint("Successfully squashed " + std::string(row.kind) + " attachment " + name +
                          " for \"" + title + "\" to circumvent the 5MB size limit. It is now " +
                          FileSizeFormatter::formatBytes(static_cast<std::int64_t>(bytes.size())));
        }
    }

    // Conversion runs after squashing. extension is the text after the last dot of the name, or
    // the whole name when it has no dot.
    if (isAudioToConvert(mimeType)) {
        const auto dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
        run.portPrint("3gp audio attachment " + name + " for \"" + title +
                          "\" needs to be converted to the m4a format. Converting...",
                      MessageStatus::verbose);
        // With squashing on, the converter is asked for output under the size limit; either call
        // gives a file path, or nothing on failure.
        std::optional<std::filesystem::path> converted =
            run.bundle.squashAttachments
                ? run.audioConverter.convertToM4aUnderSize(bytes, extension)
                : run.audioConverter.convertToM4a(bytes, extension);
        if (!converted) {
            countSkipped(run, bytes.size());
            run.portPrint("Failed to convert a 3GP audio attachment for note \"" + title + "\"",
                          MessageStatus::error);
            return;
        }
        // From here on, the name and the MIME type follow the m4a form, so the upload and the
        // attach step see audio/mp4.
        bytes = readAndDelete(*converted);
        name = withM4aExtension(name);
        mimeType = "audio/mp4";
    }

    run.portPrint("Processing attachment: " + name + " for \"" + title + "\"...",
                  MessageStatus::verbose);
    // The same n bounds all three steps below. With n below 1, the first step skips the attachment
    // at once, with no line.
    const std::int64_t n = run.bundle.maxAttempts;

    Json slot;
    // Any exception from createUploadSlot is a failed try, never a refusal, so it is retried up to
    // n times.
    bool haveSlot = tryUpTo(
        n,
        [&](std::string& failure) {
            try {
                slot = run.notion.createUploadSlot(name, mimeType);
                return Try::succeeded;
            } catch (const std::exception& e) {
                failure = errorText(e);
                return Try::failed;
            }
        },
        [&](const std::string& error, std::int64_t i) {
            return "Failed to create upload slot for \"" + name + "\": " + error +
                   ". Retrying (attempt " + std::to_string(i) + " of " + std::to_string(n) + ")...";
        },
        [&](const std::string& error) {
            return "Failed to create upload slot for \"" + name + "\" after " + std::to_string(n) +
                   " attempts: " + error;
        },
        run, bytes.size());
    if (!haveSlot) {
        return;
    }
    // An empty slot object counts as a skip with no message.
    if (slot.empty()) {
        countSkipped(run, bytes.size());
        return;
    }
    const std::string uploadId = requiredText(slot, "id");
    const std::string uploadUrl = requiredText(slot, "upload_url");
    if (!sameOrigin(uploadUrl, run.notion.baseUrl())) {
        // The request carries the secret: it goes to Notion's own address or nowhere.
        const QUrl url(QString::fromStdString(uploadUrl));
        // User info, path, query and fragment are stripped, so the log line shows only scheme,
        // host and port.
        const std::string origin = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                QUrl::RemoveQuery | QUrl::RemoveFragment)
                                       .toString()
                                       .toStdString();
        countSkipped(run, bytes.size());
        run.portPrint("Refused to send \"" + name + "\" to " + origin +
                          ", which is not the Notion API's address",
                      MessageStatus::error);
        return;
    }
    run.portPrint("Uploading " +
                      FileSizeFormatter::formatBytes(static_cast<std::int64_t>(bytes.size())) +
                      " for " + name + "...",
                  MessageStatus::verbose);

    const platform::MediaType contentType = platform::MediaType::parse(mimeType);
    platform::HttpRequest upload;
    upload.method = "POST";
    upload.url = uploadUrl;
    upload.headers = {{"Authorization", "Bearer " + run.bundle.notionSecret},
                      {"Notion-Version", "2022-06-28"}};
    upload.multipartFile = platform::HttpFilePart{"file", name, contentType.toString(), bytes};
    // A cancel only acts between entries, so a stalled upload must end by itself.
    upload.headTimeout = std::chrono::seconds(run.bundle.httpTimeoutSeconds);
    upload.headTimeoutFrom = platform::HttpRequest::HeadTimeoutFrom::bodySent;
    upload.lowSpeedLimit = platform::HttpRequest::LowSpeedLimit{1024, std::chrono::seconds(60)};

    // These keep the latest try's outcome for the retry and final lines, since this attempt
    // reports nothing through failure.
    std::string lastStatus;
    std::string lastBody;
    bool uploaded = tryUpTo(
        n,
        [&](std::string&) {
            try {
                platform::HttpResponse response = sendUploadBytes(run, upload, name);
                lastStatus = std::to_string(response.status);
                lastBody.assign(response.body.begin(), response.body.end());
                // Only 200 counts as success; any other status, including other 2xx codes, is a
                // failed or refused try.
                if (response.status == 200) {
                    return Try::succeeded;
                }
                return refusesUpload(response.status) ? Try::refused : Try::failed;
            } catch (const platform::HttpTimeout& e) {
                // "null" takes the status's place when no answer arrived, and the exception text
                // takes the body's place in the final line.
                lastStatus = "null";
                lastBody = e.what();
                return Try::failed;
            } catch (const platform::HttpError& e) {
                // A dropped connection is a failed try like a time-out.
                lastStatus = "null";
                lastBody = e.what();
                return Try::failed;
            }
        },
        [&](const std::string&, std::int64_t i) {
            return "Failed to upload bytes for \"" + name + "\" with status " + lastStatus +
                   ". Retrying (attempt " + std::to_string(i) + " of " + std::to_string(n) + ")...";
        },
        [&](const std::string&) {
            return "Failed to upload bytes for \"" + name + "\": Status: " + lastStatus +
                   ", Body: " + lastBody;
        },
        run, bytes.size());
    if (!uploaded) {
        return;
    }

    run.portPrint("Attaching " + name + " to Notion page " + pageId + "...",
                  MessageStatus::verbose);
    Json attached;
    bool done = tryUpTo(
        n,
        [&](std::string& failure) {
            try {
                // rfind(prefix, 0) tests whether the MIME type begins with "audio" or "image";
                // converted 3GP audio is "audio/mp4" by this point.
                if (mimeType.rfind("audio", 0) == 0) {
                    attached = run.notion.attachAudioUploadToPage(pageId, uploadId);
                } else if (mimeType.rfind("image", 0) == 0) {
                    attached = run.notion.attachImageUploadToPage(pageId, uploadId);
                } else {
                    // This AppException is caught just below like any other error, so it counts as
                    // a failed try and repeats up to n times.
                    throw AppException("Encountered attachment with unexpected MIME type \"" +
                                       mimeType.substr(0, mimeType.find('/')) + "\"");
                }
                return Try::succeeded;
            } catch (const std::exception& e) {
                failure = errorText(e);
                return Try::failed;
            }
        },
        [&](const std::string& error, std::int64_t i) {
            return "Failed to attach block for \"" + name + "\" to page \"" + pageId +
                   "\": " + error + ". Retrying (attempt " + std::to_string(i) + " of " +
                   std::to_string(n) + ")...";
        },
        [&](const std::string& error) {
            return "Failed to attach block for \"" + name + "\" to page \"" + pageId + "\" after " +
                   std::to_string(n) + " attempts: " + error;
        },
        run, bytes.size());
    if (!done) {
        return;
    }
    // Counted only after all three steps have succeeded.
    run.counters().attachmentsCount += 1;
    run.portPrint("Successfully added attachment \"" + name + "\" as a block to page \"" + pageId +
                  "\".");
    run.portPrint(attached.dump(), MessageStatus::debug);
    // Records the entry under the path of the archive it was actually read from, which differs
    // from archivePath when the attachment index supplied it.
    run.copiedEntries[*found.archivePath].insert(found.entry->name);
}

}  // namespace quillbarge
