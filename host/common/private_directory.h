// A run's own directory for the DOS files of its software PC, so that
// nothing the program writes lands among the user's files and parallel
// runs never meet.
#pragma once
#include <string>

namespace host {

class PrivateDirectory {
public:
    // Makes a fresh directory under $TMPDIR (/tmp when unset), readable by
    // this user only. Throws std::runtime_error with a one-line reason when
    // it cannot be made.
    //
    // The directory and everything in it go when this object goes, when the
    // process exits, and when it dies any other way (a signal, an abort,
    // SIGKILL): a small cleaner process waits on a pipe whose other end only
    // this process holds, and removes the directory once that end closes.
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    void start_cleaner();
    void remove();
    static void remove_all_at_exit();

    std::string path_;
    std::string leaf_;    // its name in the directory that holds it
    int directory_ = -1;  // the directory itself, to empty it
    int parent_ = -1;     // the directory that holds it, to remove it
    int pipe_ = -1;       // the write end the cleaner waits on, or -1 without a cleaner
    int cleaner_ = -1;    // the cleaner's process id
    PrivateDirectory* next_ = nullptr;  // in the list of live directories
};

}  // namespace host
