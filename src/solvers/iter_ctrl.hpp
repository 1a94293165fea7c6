// Stopping criteria of an iterative solve: counts, status and residual history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquin
{
class IterationControl
{
public:
    IterationControl();
    ~IterationControl();

    void Clear();

    void InitTolerance(double abs, double rel, double div);
    void InitMinimumIterations(int min);
    void InitMaximumIterations(int max);
    void Init(double abs, double rel, double div, int max);
    void Init(double abs, double rel, double div, int min, int max);

    void Verbose(int verb);
    void RecordHistory();

    int     GetMinimumIterations() const;
    int     GetMaximumIterations() const;
    int     GetIterationCount() const;
    double  GetCurrentResidual() const;
    int64_t GetAmaxResidualIndex() const;
    int     GetSolverStatus() const;

    // True: go on iterating.
    bool InitResidual(double res);
    // True: stop.
    bool CheckResidual(double res);
    bool CheckResidual(double res, int64_t index);
    bool CheckResidualNoCount(double res);
    bool CheckMaximumIterNoCount();
    // A stop that a residual updated by recurrence claimed by a tolerance, judged
    // by the true residual res of the same iterate. True: the solve ends (the
    // claim holds, res is not finite, the limit is reached, or a claim failed
    // before in this solve: divergence); false: it goes on from the true residual.
    bool ConfirmResidual(double res);

    void PrintInit() const;
    void PrintStatus() const;
    void WriteHistoryToFile(const std::string& filename) const;

private:
    // The tests shared by the counting and the non-counting check.
    bool Test_(double res);

    int                 verb_;
    int                 iteration_;
    bool                init_res_;
    double              initial_residual_;
    double              absolute_tol_;
    double              relative_tol_;
    double              divergence_tol_;
    int                 minimum_iter_;
    int                 maximum_iter_;
    int                 reached_;
    std::vector<double> residual_history_;
    double              current_res_;
    int64_t             current_index_;
    bool                rec_;
    // A claim of this solve has already failed its confirmation.
    bool                claim_failed_;
};
} // namespace velquin
