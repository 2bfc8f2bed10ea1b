// Gives the names test support had before it moved into one namespace, so that a test written against them
// still builds; new tests use lj::test directly. Remove once no test uses them.
#pragma once

namespace lj::test {
struct HostOutput;
using HostResult = HostOutput;
using Output = HostOutput;
}  // namespace lj::test

namespace ljtest = lj::test;
namespace hosttest = lj::test;
