/*
 * Decides when an iterative solve stops and remembers why. A solve calls InitResidual once, which
 * sets the reference for the relative and divergence tests, and then one of the checks after each
 * step; the checks assert that this order was kept. The outcome is held in reached_, which the
 * status getter and PrintStatus read. A solver that updates its residual by recurrence can have a
 * claimed convergence judged again by ConfirmResidual.
 */
#include "solvers/iter_ctrl.hpp"

#include "utils/def.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ios>

namespace velquin
{
// The defaults stop at a residual of 1e-15, at a reduction by 1e-6, at growth by 1e8 or after a
// million iterations.
IterationControl::IterationControl()
    : verb_(1)
    , iteration_(0)
    , init_res_(false)
    , initial_residual_(0.0)
    , absolute_tol_(1e-15)
    , relative_tol_(1e-6)
    , divergence_tol_(1e8)
    , minimum_iter_(0)
    , maximum_iter_(1000000)
    , reached_(0)
    , current_res_(0.0)
    , current_index_(-1)
    , rec_(false)
    , claim_failed_(false)
{
}

IterationControl::~IterationControl()
{
    this->Clear();
}

// Resets what belongs to one solve. Tolerances, iteration limits, verbosity and the recording
// switch are settings and stay.
void IterationControl::Clear()
{
    this->residual_history_.clear();
    this->iteration_     = 0;
    this->init_res_      = false;
    this->reached_       = 0;
    this->current_res_   = 0.0;
    this->current_index_ = -1;
    this->claim_failed_  = false;
}

void IterationControl::InitTolerance(double abs, double rel, double div)
{
    this->absolute_tol_   = abs;
    this->relative_tol_   = rel;
    this->divergence_tol_ = div;

    // A tolerance that is not finite is reported but still stored. An infinite divergence
    // tolerance, for example, turns that test off for finite ratios.
    if(!std::isfinite(abs))
    {
        LOG_INFO("Abs tol = " << abs << " !!!");
    }
    if(!std::isfinite(rel))
    {
        LOG_INFO("Rel tol = " << rel << " !!!");
    }
    if(!std::isfinite(div))
    {
        LOG_INFO("Div tol = " << div << " !!!");
    }
}

void IterationControl::InitMinimumIterations(int min)
{
    velquin_assert(min >= 0);
    // Together with the matching assert in InitMaximumIterations this keeps minimum <= maximum,
    // which Test_ relies on.
    velquin_assert(min <= this->maximum_iter_);

    this->minimum_iter_ = min;
}

void IterationControl::InitMaximumIterations(int max)
{
    velquin_assert(max >= 0);
    velquin_assert(max >= this->minimum_iter_);

    this->maximum_iter_ = max;
}

void IterationControl::Init(double abs, double rel, double div, int max)
{
    this->InitTolerance(abs, rel, div);
    this->InitMaximumIterations(max);
}

void IterationControl::Init(double abs, double rel, double div, int min, int max)
{
    this->InitTolerance(abs, rel, div);
    this->InitMinimumIterations(min);
    this->InitMaximumIterations(max);
}

void IterationControl::Verbose(int verb)
{
    this->verb_ = verb;
}

void IterationControl::RecordHistory()
{
    this->rec_ = true;
}

int IterationControl::GetMinimumIterations() const
{
    return this->minimum_iter_;
}

int IterationControl::GetMaximumIterations() const
{
    return this->maximum_iter_;
}

int IterationControl::GetIterationCount() const
{
    return this->iteration_;
}

double IterationControl::GetCurrentResidual() const
{
    return this->current_res_;
}

int64_t IterationControl::GetAmaxResidualIndex() const
{
    return this->current_index_;
}

// 0 means no criterion was met, 1 absolute, 2 relative, 3 divergence and 4 the iteration limit.
int IterationControl::GetSolverStatus() const
{
    return this->reached_;
}

bool IterationControl::InitResidual(double res)
{
    this->init_res_         = true;
    this->initial_residual_ = res;
    this->reached_          = 0;
    this->iteration_        = 0;
    this->claim_failed_     = false;

    if(this->verb_ > 0)
    {
        LOG_INFO("IterationControl initial residual = " << res);
    }

    // The history restarts with each solve, and its first entry is the initial residual.
    if(this->rec_)
    {
        this->residual_history_.clear();
        this->residual_history_.push_back(res);
    }

    // Returns with reached_ still 0, so the caller stops without any criterion being reported.
    if(!std::isfinite(res))
    {
        LOG_INFO("Residual = " << res << " !!!");
        return false;
    }

    // An initial residual of 0 also ends here unless the tolerance is negative, so later checks do
    // not divide by 0.
    if(this->absolute_tol_ >= std::abs(res))
    {
        this->reached_ = 1;
        return false;
    }

    return true;
}

// The order of the tests decides the reported status: a residual that meets a tolerance in the
// last permitted iteration counts as converged, not as out of iterations. With an initial residual
// of 100 and the default tolerances, the relative test stops at 1e-4 and the divergence test at
// 1e10.
bool IterationControl::Test_(double res)
{
    if(!std::isfinite(res))
    {
        // A stop claimed by an earlier check does not stand for a non-finite iterate.
        LOG_INFO("Residual = " << res << " !!!");
        this->reached_ = 0;
        return true;
    }

    if(this->iteration_ >= this->minimum_iter_)
    {
        if(this->absolute_tol_ >= std::abs(res))
        {
            this->reached_ = 1;
            return true;
        }
        if(this->relative_tol_ >= res / this->initial_residual_)
        {
            this->reached_ = 2;
            return true;
        }
        // Can sit inside the minimum check because the maximum is never below the minimum.
        if(this->iteration_ >= this->maximum_iter_)
        {
            this->reached_ = 4;
            return true;
        }
    }

    // Divergence is caught also below the minimum iteration count.
    if(res / this->initial_residual_ >= this->divergence_tol_)
    {
        this->reached_ = 3;
        return true;
    }

    return false;
}

bool IterationControl::CheckResidual(double res)
{
    velquin_assert(this->init_res_ == true);

    // Counted before testing, so the first check after InitResidual is judged as iteration 1.
    ++this->iteration_;
    this->current_res_ = res;

    if(this->verb_ > 1)
    {
        LOG_INFO("IterationControl iter=" << this->iteration_ << "; residual=" << res);
    }

    if(this->rec_)
    {
        this->residual_history_.push_back(res);
    }

    return this->Test_(res);
}

// Stores the index first, then does the counted check; the overload without an index leaves the
// stored one alone.
bool IterationControl::CheckResidual(double res, int64_t index)
{
    this->current_index_ = index;
    return this->CheckResidual(res);
}

// Judges a residual within the current iteration: neither the count nor the history changes.
bool IterationControl::CheckResidualNoCount(double res)
{
    velquin_assert(this->init_res_ == true);

    this->current_res_ = res;
    return this->Test_(res);
}

bool IterationControl::CheckMaximumIterNoCount()
{
    velquin_assert(this->init_res_ == true);

    // Asks whether the next iteration would reach the limit: with a maximum of 100 this is true
    // from iteration_ = 99 on.
    if(this->iteration_ + 1 >= this->maximum_iter_)
    {
        this->reached_ = 4;
        return true;
    }

    return false;
}

bool IterationControl::ConfirmResidual(double res)
{
    velquin_assert(this->init_res_ == true);

    // Rounding lets the true residual trail the recurrence's: a claim holds
    // while the true residual is within this factor of the tolerance it met.
    const double slack = 10.0;

    // Only convergence claims need confirming; other outcomes end the solve as they are.
    if(this->reached_ != 1 && this->reached_ != 2)
    {
        return true;
    }

    // Either widened tolerance is enough, whichever one was claimed. With an initial residual of 1
    // and a relative tolerance of 1e-6, a true residual of 5e-6 still confirms the claim, while
    // 2e-5 does not. A confirmed claim keeps the residual already stored.
    if(std::isfinite(res)
       && (slack * this->absolute_tol_ >= std::abs(res)
           || slack * this->relative_tol_ >= res / this->initial_residual_))
    {
        return true;
    }

    // The claim has failed, so the status should now show the true residual.
    this->current_res_ = res;

    if(!std::isfinite(res))
    {
        LOG_INFO("Residual = " << res << " !!!");
        this->reached_ = 0;
        return true;
    }
    if(this->iteration_ >= this->maximum_iter_)
    {
        this->reached_ = 4;
        return true;
    }
    if(this->claim_failed_)
    {
        // The recurrence drifts away from the true residual again.
        this->reached_ = 3;
        return true;
    }

    // The first failure withdraws the claim and lets the solve go on. The flag lasts until
    // InitResidual or Clear, so one solve is resumed at most once.
    this->claim_failed_ = true;
    this->reached_      = 0;
    return false;
}

void IterationControl::PrintInit() const
{
    if(this->minimum_iter_ > 0)
    {
        LOG_INFO("IterationControl criteria: "
                 << "abs tol=" << this->absolute_tol_ << "; "
                 << "rel tol=" << this->relative_tol_ << "; "
                 << "div tol=" << this->divergence_tol_ << "; "
                 << "min iter=" << this->minimum_iter_ << "; "
                 << "max iter=" << this->maximum_iter_);
    }
    else
    {
        LOG_INFO("IterationControl criteria: "
                 << "abs tol=" << this->absolute_tol_ << "; "
                 << "rel tol=" << this->relative_tol_ << "; "
                 << "div tol=" << this->divergence_tol_ << "; "
                 << "max iter=" << this->maximum_iter_);
    }
}

void IterationControl::PrintStatus() const
{
    const char* name;
    switch(this->reached_)
    {
    case 1: name = "ABSOLUTE"; break;
    case 2: name = "RELATIVE"; break;
    case 3: name = "DIVERGENCE"; break;
    case 4: name = "MAX ITER"; break;
    // Covers 0, which is also the status after a residual that is not finite.
    default: name = "NO"; break;
    }

    LOG_INFO("IterationControl " << name << " criteria has been reached: "
                                 << "res norm=" << this->current_res_ << "; "
                                 << "rel val=" << this->current_res_ / this->initial_residual_
                                 << "; "
                                 << "iter=" << this->iteration_);
}

void IterationControl::WriteHistoryToFile(const std::string& filename) const
{
    // Needs RecordHistory to have been called before the solve and at least one counted iteration.
    velquin_assert(this->residual_history_.size() > 0);
    velquin_assert(this->iteration_ > 0);

    LOG_INFO("Writing residual history to filename = " << filename << "; writing...");

    std::ofstream file(filename.c_str(), std::ios::out | std::ios::trunc);
    if(!file.is_open())
    {
        LOG_INFO("Can not open file [write]:" << filename);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // One value a line with six decimals, so 0.00123 is written as 1.230000e-03. An existing file
    // is replaced.
    file << std::scientific;
    file.precision(6);
    for(double res : this->residual_history_)
    {
        file << res << '\n';
    }
    file.close();

    LOG_INFO("Writing residual history to filename = " << filename << "; done");
}
} // namespace velquin
