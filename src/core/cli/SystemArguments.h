#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace cli {

// The command line's arguments as the system gives them: bytes. The toolkit names files in UTF-8
// only, so a name in another encoding (a Latin-1 "caf\xe9.png") would reach the file system as
// another name. Such an argument that names an existing file or folder is opened (O_PATH: not
// read, never waited on) and stands in the arguments as /proc/self/fd/N, which leads to exactly
// that file (a regular file through a link named as the file, U+FFFD for a byte the encoding
// lacks, in a folder of its own under the temporary folder, removed when done). A new file in a
// folder so named (its own name in UTF-8) stands in as /proc/self/fd/N/NAME, N the folder; any
// other name in another encoding that names nothing cannot be made by the program, and is a problem
// to report. Messages show the stand-ins as the names given.
class SystemArguments
{
public:
    // The arguments after the program's name.
    SystemArguments(int argc, const char *const *argv);
    ~SystemArguments();
    SystemArguments(const SystemArguments &) = delete;
    SystemArguments &operator=(const SystemArguments &) = delete;

    const QStringList &arguments() const { return m_arguments; }
    // Why the arguments cannot be used; empty when they can.
    const QString &problem() const { return m_problem; }
    // text with every stand-in path shown as the name given (a byte the encoding lacks as U+FFFD).
    QString shown(QString text) const;

private:
    // A link named name to target in the program's own temporary folder; empty when it cannot
    // be made.
    QString linkNamed(const QString &name, const QString &target);

    QStringList m_arguments;
    QString m_problem;
    std::vector<int> m_fds;
    QList<std::pair<QString, QString>> m_standIns; // stand-in, name as given
    QByteArray m_linkFolder;                       // made when the first link is
    QList<QByteArray> m_madeFolders;               // removed when done, last first
    QList<QByteArray> m_made;                      // the links, removed when done
};

} // namespace cli
