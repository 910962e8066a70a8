#include "housekeeping/SequenceImport.h"

#include "movie/FrameFiles.h"
#include "platform/Clipboard.h"
#include "platform/DirListing.h"
#include "platform/PictureFile.h"

#include <QFileInfo>

namespace housekeeping {

QString numberingRefusal()
{
    return QStringLiteral("can not handle this file numbering system");
}

QString finishedMessage(int width)
{
    return QStringLiteral("finished ") + QString::number(width - 1);
}

platform::Result<int> importSequence(const QString &homeDir, const SequenceRun &run,
                                     platform::Clipboard &clipboard, const ShowPicture &show)
{
    using platform::fail;
    SequenceName name = SequenceName::cut(run.first);
    if (!name.numbered())
        return fail(numberingRefusal());
    const int width = int(name.digits.size());
    const int count = qBound(0, run.count, movie::MaxFrames);
    for (int i = 1; i <= count; ++i) {
        const QString expected = name.fileName();
        const QString source = platform::joinPath(run.sourceDir, expected);
        // On Linux a name is found only with its exact letter case, as the run demands.
        if (run.sourceDir.isEmpty() || !QFileInfo(source).isFile())
            return fail(QStringLiteral("there is no ") + name.digits + QStringLiteral(" picture"));
        platform::Result<QImage> picture = platform::loadPicture(source);
        if (!picture)
            return fail(picture.error());
        clipboard.clear();
        clipboard.setImage(*picture);
        // The picture read back from the clipboard is the one shown and saved; should the
        // clipboard have lost it already, the loaded picture stands in.
        const QImage fromClipboard = clipboard.image();
        const QImage &shown = fromClipboard.isNull() ? *picture : fromClipboard;
        if (show)
            show(i, shown);
        if (platform::Status saved = platform::savePicture(shown, movie::frameFilePath(homeDir, i),
                                                           platform::Replace::ScratchFile);
            !saved)
            return fail(saved.error());
        name.digits = nextDigits(name.digits, width);
    }
    return width;
}

} // namespace housekeeping
