// The new content of a regular file that is written in place, because the file must stay
// the same file (its other links, its owner) or its directory takes no new file: written
// aside into a temporary file without a name, and copied over the old content only when it
// is complete. Until then the file keeps its old content; a failure while copying (a full
// disk) can leave it part new, as any writing in place can.
#pragma once

#include <string>

namespace icvconv {

class StagedWrite {
  public:
    // `target` is the file opened for writing, which this object then owns; `name` is how
    // messages call it. Throws Failure when no temporary file can be made.
    StagedWrite(const std::string &name, int target);
    StagedWrite(const StagedWrite &) = delete;
    StagedWrite &operator=(const StagedWrite &) = delete;
    ~StagedWrite();

    // Where the new content is written meanwhile.
    int fd() const { return staging_; }

    // Copies the new content over the file's and cuts the file to its length; throws
    // Failure naming the output.
    void commit();

  private:
    std::string name_;
    int target_;
    int staging_ = -1;
};

} // namespace icvconv
