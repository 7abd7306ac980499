// The undo journal of written files and the cut of time steps: a file
// caught part-way through a write (its bytes and journal as a stop left
// them) is put back by the next open as its last close left it; a file's
// time steps are cut back to a time and to the steps every dataset holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "xmdf/xmdf.h"
#include "xmdf_test_util.h"

using namespace vrx;
using vrx::test::h5_dims;
using vrx::test::temp_h5;
using dims_t = std::vector<hsize_t>;

namespace {

std::vector<float> values(int n, float base) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = base + static_cast<float>(i);
  return v;
}

// Writes steps at the given times to scalar group "S" of the file (created
// when absent), one open and close for all.
void write_steps(const std::string& path, const std::vector<double>& times) {
  hid_t f = -1;
  if (xfaFileOpen(path, f, false) < 0) {
    ASSERT_EQ(xfaFileCreate(path, f, false), 1);
  }
  hid_t g = -1;
  if (xfaGroupOpen(f, "S", g) < 0) {
    ASSERT_EQ(xfaScalarDsetCreate(f, "S", "m", "Hours", -1, g), 1);
  }
  for (const double t : times) ASSERT_GE(xfaScalarStepWrite(g, t, 50, values(50, float(t)).data()), 0);
  xfaGroupClose(g);
  ASSERT_GE(xfaFileClose(f), 0);
}

std::vector<double> times_of(const std::string& path) {
  const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_GE(f, 0);
  std::vector<double> t = vrx::test::h5_read<double>(f, "S/Times", H5T_NATIVE_DOUBLE);
  H5Fclose(f);
  return t;
}

}  // namespace

// Runs `fn` in a child process that is killed (SIGKILL) when fn returns:
// the files are as a kill at that instant leaves them.
template <class Fn>
void killed_after(Fn fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    fn();
    kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// Opens the file, writes a step at `t` and flushes, without a close.
void step_without_close(const std::string& path, double t) {
  hid_t f = -1;
  if (xfaFileOpen(path, f, false) != 1) _exit(4);
  hid_t g = -1;
  if (xfaGroupOpen(f, "S", g) < 0 || xfaScalarStepWrite(g, t, 50, values(50, float(t)).data()) < 0) _exit(5);
  if (H5Fflush(f, H5F_SCOPE_GLOBAL) < 0) _exit(6);
}

std::vector<std::string> notices;
void keep_notice(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  notices.push_back(all);
}

// A process killed with a step written and flushed but the file not
// closed leaves the file's journal; the next open puts the file back to
// its two steps, readable whole, and removes the journal; the step is then
// written once.
TEST(XmdfJournal, AFileCaughtPartWayIsPutBackByTheNextOpen) {
  const std::string path = temp_h5("xmdf_journal");
  write_steps(path, {0.0, 1.0});
  const auto before = std::filesystem::file_size(path);
  killed_after([&] { step_without_close(path, 2.0); });
  ASSERT_TRUE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(xfaFileRecover(path), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(std::filesystem::file_size(path), before);
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 1.0}));
  write_steps(path, {2.0});
  // A clean close leaves no journal.
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 1.0, 2.0}));
  // Nothing to put back.
  EXPECT_EQ(xfaFileRecover(path), 0);
}

// A process stopped while it put a file back (its journal marked as being
// applied, the file put back in part or whole): the next open applies the
// journal again, which puts back the same bytes, and never sets it aside
// because the file changed since the journal's last write.
TEST(XmdfJournal, AJournalStoppedWhileAppliedIsAppliedAgain) {
  const std::string path = temp_h5("xmdf_journal_again");
  write_steps(path, {0.0, 1.0});
  const auto before = std::filesystem::file_size(path);
  killed_after([&] { step_without_close(path, 2.0); });
  std::string journal = vrx::test::read_file(path + ".undo");
  ASSERT_GT(journal.size(), 48u);
  journal[40] = 3;  // the slot's change: being applied
  // The file put back and cut already, the journal not yet removed.
  EXPECT_EQ(xfaFileRecover(path), 1);
  vrx::test::write_file(path + ".undo", journal);
  EXPECT_EQ(xfaFileRecover(path), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_FALSE(std::filesystem::exists(path + ".undo.unmatched"));
  EXPECT_EQ(std::filesystem::file_size(path), before);
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 1.0}));
}

// A file begun by a write that never reached its close holds nothing
// whole: the next open removes it; a journal whose header was cut short
// belongs to a file not yet touched and only goes. A journal is put at its
// name with its header whole: an empty file there, or a few bytes that
// begin as one, is another file's, kept and never taken for a journal.
TEST(XmdfJournal, AFileBegunByACaughtWriteIsRemoved) {
  const std::string path = temp_h5("xmdf_journal_new");
  killed_after([&] {
    hid_t f = -1;
    if (xfaFileCreate(path, f, false) != 1 || H5Fflush(f, H5F_SCOPE_GLOBAL) < 0) _exit(4);
  });
  ASSERT_TRUE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(xfaFileRecover(path), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  hid_t f = -1;
  EXPECT_LT(xfaFileOpen(path, f, true), 0);

  write_steps(path, {0.0});
  const std::string cut_header = std::string("VRXUNDO2") + std::string(20, '\0');
  for (const std::string& head : {std::string("VRXUND"), std::string("VRX"), std::string(), cut_header}) {
    SCOPED_TRACE(head.size());
    vrx::test::write_file(path + ".undo", head);
    EXPECT_EQ(xfaFileRecover(path), 0);
    const bool journal = head.size() >= 8;
    EXPECT_EQ(xfaJournalKind(path), journal ? 0 : -1);
    EXPECT_EQ(std::filesystem::exists(path + ".undo"), !journal);
    if (!journal) {
      EXPECT_EQ(vrx::test::read_file(path + ".undo"), head);
    }
    std::filesystem::remove(path + ".undo");
  }
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0}));
}

// A journal is applied to its own file only. After a killed write the
// file at the name is replaced: a whole copy written over it (a backup
// copied back: the same inode, other bytes), a copy moved in (another
// inode), a file whose journal was made by an earlier format with "created"
// set or a length to cut to. None is cut or removed; the journal is set
// aside beside it with a notice naming both. A file at the journal's name
// that is not a journal is never removed.
TEST(XmdfJournal, AJournalIsAppliedToItsOwnFileOnly) {
  struct Case {
    const char* name;
    int how;  // 0 copy over, 1 move in, 2 old created journal, 3 old cut journal, 4 not a journal
  };
  for (const Case& c : {Case{"backup copied over", 0}, Case{"copy moved in", 1}, Case{"old created", 2},
                        Case{"old cut to 2048", 3}, Case{"text file", 4}, Case{"identical run copied over", 5}}) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_h5(std::string("xmdf_journal_own_") + std::to_string(c.how));
    const std::string backup = path + ".backup.h5";
    write_steps(path, {0.0, 1.0});
    if (c.how != 5) write_steps(backup, {0.0, 1.0, 2.0, 3.0});
    if (c.how <= 1 || c.how == 5) {
      killed_after([&] { step_without_close(path, 2.0); });
      ASSERT_TRUE(std::filesystem::exists(path + ".undo"));
      // The file of a run that wrote what the killed one did, and more
      // after it: its bytes at the killed write's place are those the
      // write was putting there, but it is longer than the write leaves
      // the file.
      if (c.how == 5)
        vrx::test::write_file(backup, vrx::test::read_file(path) + std::string(4096, '\0'));
      if (c.how == 0 || c.how == 5) {
        ASSERT_EQ(vrx::test::run_command("cat '" + backup + "' > '" + path + "'").exit_code, 0);
      } else {
        std::filesystem::copy_file(backup, path + ".new");
        std::filesystem::rename(path + ".new", path);
      }
    } else if (c.how == 4) {
      vrx::test::write_file(path + ".undo", "notes of the run\n");
    } else {
      std::filesystem::copy_file(backup, path, std::filesystem::copy_options::overwrite_existing);
      std::string j("VRXUNDO1");
      const std::uint64_t base = c.how == 3 ? 2048 : 0, created = c.how == 2 ? 1 : 0;
      for (std::uint64_t v : {base, created})
        for (int k = 0; k < 8; ++k) j.push_back(static_cast<char>(v >> (8 * k)));
      vrx::test::write_file(path + ".undo", j);
    }
    const auto size = std::filesystem::file_size(c.how == 4 ? path : backup);
    notices.clear();
    xfaNoticeSet(keep_notice);
    EXPECT_EQ(xfaFileRecover(path), 0);
    hid_t f = -1;
    EXPECT_EQ(xfaFileOpen(path, f, true), 1);
    if (f >= 0) xfaFileClose(f);
    xfaNoticeSet(nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(times_of(path), c.how == 4   ? (std::vector<double>{0.0, 1.0})
                              : c.how == 5 ? (std::vector<double>{0.0, 1.0, 2.0})
                                           : (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    if (c.how == 4) {
      EXPECT_EQ(vrx::test::read_file(path + ".undo"), "notes of the run\n");
      EXPECT_TRUE(notices.empty());
      EXPECT_EQ(xfaJournalKind(path), -1);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
      EXPECT_TRUE(std::filesystem::exists(path + ".undo.unmatched"));
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(path + ".undo"), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("File: " + path), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(path + ".undo.unmatched"), std::string::npos) << notices[0];
    }
  }
}

// A second process that opens a file while a run writes it (between the
// run's open and close) neither rolls it back nor reads it half written:
// its open fails (the writer holds the file's lock), the writer's journal
// stays, and the writer closes the file whole with the step it wrote.
TEST(XmdfJournal, AnotherProcessNeverRollsBackAFileBeingWritten) {
  const std::string path = temp_h5("xmdf_journal_live");
  write_steps(path, {0.0, 1.0});
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    hid_t f = -1, g = -1;
    if (xfaFileOpen(path, f, false) != 1 || xfaGroupOpen(f, "S", g) < 0 ||
        xfaScalarStepWrite(g, 2.0, 50, values(50, 2.0f).data()) < 0 || H5Fflush(f, H5F_SCOPE_GLOBAL) < 0)
      _exit(4);
    char c = 'w';
    if (write(to_parent[1], &c, 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(5);
    xfaGroupClose(g);
    _exit(xfaFileClose(f) >= 0 ? 0 : 6);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_TRUE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(xfaFileRecover(path), XMDF_ERR_BUSY);
  hid_t f = -1;
  EXPECT_LT(xfaFileOpen(path, f, true), 0);
  EXPECT_TRUE(std::filesystem::exists(path + ".undo"));
  ASSERT_EQ(write(to_child[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 1.0, 2.0}));
  ASSERT_EQ(xfaFileOpen(path, f, true), 1);
  xfaFileClose(f);
}

// The steps kept are those at or before the time that every dataset of the
// group holds: a group whose times are a step ahead of its values (as a
// stop between the two left it in a file of an earlier writer) loses that
// time too.
TEST(XmdfStepsCut, KeepsTheWholeStepsAtOrBeforeTheTime) {
  const std::string path = temp_h5("xmdf_cut");
  write_steps(path, {0.0, 0.25, 0.5, 0.75});
  std::string problem;
  EXPECT_EQ(xfaFileStepsCut(path, 0.5, problem), 1) << problem;
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 0.25, 0.5}));
  EXPECT_EQ(xfaFileStepsCut(path, 0.5, problem), 0) << problem;
  {
    // Values one row short of the times.
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, "S/Values", H5P_DEFAULT);
    const hsize_t two[2] = {2, 50};
    ASSERT_GE(H5Dset_extent(d, two), 0);
    H5Dclose(d);
    H5Fclose(f);
  }
  EXPECT_EQ(xfaFileStepsCut(path, 10.0, problem), 1) << problem;
  EXPECT_EQ(times_of(path), (std::vector<double>{0.0, 0.25}));
  const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_EQ(h5_dims(f, "S/Values"), (dims_t{2, 50}));
  EXPECT_EQ(h5_dims(f, "S/Mins"), (dims_t{2}));
  EXPECT_EQ(h5_dims(f, "S/Maxs"), (dims_t{2}));
  H5Fclose(f);
  // A file that is not HDF5 is said so.
  vrx::test::write_file(path + ".txt.h5", "not a file of data\n");
  EXPECT_LT(xfaFileStepsCut(path + ".txt.h5", 1.0, problem), 0);
  EXPECT_NE(problem.find("HDF5"), std::string::npos) << problem;
}
