/*
 * Gives QML the engine's wording of a byte count, converted from std::string to QString.
 */
#include "app/widgets/file_size_text.h"

#include "engine/helpers/file_size_formatter.h"

namespace quillbarge {

QString FileSizeText::formatBytes(qint64 bytes) {
    return QString::fromStdString(FileSizeFormatter::formatBytes(bytes));
}

}  // namespace quillbarge
