#include "ops/result.h"

#include "ops/op_context.h"

namespace trimlex {

void ShowResult(const OpContext& c, bool quiet) {
  ResultView view{.Quiet = quiet};
  if (c.Link.LinkState == Link::NoResponse && c.Ops.AutoSequenceActive) {
    c.Ops.AutoSequenceActive = false;
    view.StepsEnded = true;
  }
  if (c.Link.LinkState == Link::Ready) {
    c.Link.LinkState = Link::Complete;
    view.LampTest = true;
  }
  c.Front.Result(view);
}

}  // namespace trimlex
