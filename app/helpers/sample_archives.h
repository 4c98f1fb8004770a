#pragma once

// The copies of the bundled sample archive that "Try with sample data" writes. A shared
// temporary folder is open to every local user, who could plant a file or a link under a
// fixed name there; so each copy lies in a directory made for it alone (created
// exclusively, readable by this user only), and the file in it is created exclusively
// too. The run's clean-up tells a sample from a picked archive of the same name by its
// path being one of these copies, and removes the copy's directory with it. The copies
// that are left when the program ends go with this object.

#include <QHash>
#include <QSet>
#include <QString>

namespace quillbarge {

class SampleArchives {
  public:
    SampleArchives() = default;
    // Removes every copy that is left (removeAll).
    ~SampleArchives();
    SampleArchives(const SampleArchives&) = delete;
    SampleArchives& operator=(const SampleArchives&) = delete;

    // The name of every copy.
    static const QString& fileName();

    // Writes the bytes as a new copy in a new private directory under folder and gives its
    // path. Earlier copies that no run holds go first: the new copy replaces them.
    // Throws AppException when the directory or the file cannot be made or written.
    QString write(const QByteArray& bytes, const QString& folder);

    // Whether the path is (or was, before it was discarded) a copy of this process.
    bool contains(const QString& path) const;

    // A run uses the copy (hold) and no longer uses it (release); held copies stay when
    // a new one is written.
    void hold(const QString& path);
    void release(const QString& path);

    // The copy has been deleted: its directory goes too (a file left in it keeps it). The
    // path still counts as a sample, so a later run that names it cleans up after it.
    void discard(const QString& path);

    // The program ends: every copy goes with its directory, held ones too, as their runs
    // end with the program. The paths still count as samples.
    void removeAll();

  private:
    // Path of each copy -> the runs that hold it.
    QHash<QString, int> copies_;
    QSet<QString> discarded_;
};

}  // namespace quillbarge
