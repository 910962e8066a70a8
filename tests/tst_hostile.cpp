// Hostile files under the main window's thumbnail strip: huge or odd thumbnail files at start,
// and index lists longer than their count. The reads themselves are tested without a window in
// tst_hostileinput.
#include "TestSupport.h"

#include "ui/widgets/PictureBox.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

using namespace testsupport;

class TestHostile : public QObject
{
    Q_OBJECT
private slots:
    void hugeThumbnailsAtStart();
    void stripIgnoresListLinesBeyondCount();
};

void TestHostile::hugeThumbnailsAtStart()
{
    WindowFixture f;
    f.savePictures(3);
    // A 40 GB sparse file and a FIFO where thumbnails should be: the start shows the others.
    {
        QFile huge(f.path(QStringLiteral("folder1/01.bmp")));
        QVERIFY(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(huge.resize(qint64(40) << 30));
    }
    QVERIFY(QFile::remove(f.path(QStringLiteral("folder1/02.bmp"))));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(f.path(QStringLiteral("folder1/02.bmp"))).constData(), 0644), 0);
    f.restart();
    QCOMPARE(f.window->state().index.count(), 3);
    QVERIFY(!f.child<platform::PictureBox>("Picture1")->hasPicture());
    QVERIFY(!f.child<platform::PictureBox>("Picture2")->hasPicture());
    QVERIFY(f.child<platform::PictureBox>("Picture3")->hasPicture());
    QCOMPARE(f.child<QLineEdit>("Text1")->text(), QStringLiteral("01.bmp"));
}

void TestHostile::stripIgnoresListLinesBeyondCount()
{
    WindowFixture f;
    f.savePictures(2);
    // A save stopped before its count was written: the third line and pair are there.
    writeBytes(f.path(QStringLiteral("file1c")), "01.bmp\r\n02.bmp\r\n03.bmp\r\n");
    writeBytes(f.path(QStringLiteral("file1d")), "01.jpg\r\n02.jpg\r\n03.jpg\r\n");
    QVERIFY(QFile::copy(f.path(QStringLiteral("folder1/02.bmp")),
                        f.path(QStringLiteral("folder1/03.bmp"))));
    f.click("folder1");
    QCOMPARE(f.child<QLineEdit>("Text2")->text(), QStringLiteral("02.bmp"));
    QCOMPARE(f.child<QLineEdit>("Text3")->text(), QString());
    QVERIFY(!f.child<platform::PictureBox>("Picture3")->hasPicture());
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
