// Every test program runs with a QApplication on the offscreen platform, and every test in its own
// empty temporary working folder, so that files such as the error log never leak between tests.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WorkingFolderPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo &) override {
        previous_ = QDir::currentPath();
        folder_ = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(folder_->path());
    }
    void OnTestEnd(const testing::TestInfo &) override {
        QDir::setCurrent(previous_);
        folder_.reset();
    }

private:
    QString previous_;
    std::unique_ptr<QTemporaryDir> folder_;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new WorkingFolderPerTest);
    return RUN_ALL_TESTS();
}
