/* SPDX-License-Identifier: ISC */
// The processing check's rules version, shared by the check (probe/check/)
// and the launcher's cache: raised whenever what a check finds or measures
// changes, so that checks made by older rules are run again. Plain C++:
// the Windows probe builds the check too.
#pragma once

constexpr int kCheckRulesVersion = 1;
