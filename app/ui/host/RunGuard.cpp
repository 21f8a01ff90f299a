/*
 * Counts nested runs and keeps one cancel callback per run under its token; a scope object enters
 * when built and leaves when destroyed, which keeps the count balanced.
 */
#include "RunGuard.h"

CRunGuard& CRunGuard::Instance()
{
    static CRunGuard guard;
    return guard;
}

void CRunGuard::CancelAll()
{
    // Copy: a cancel callback may end its run and leave the guard.
    emit cancelAllRequested();
    const auto cancels = m_cancels;
    for (const auto& c : cancels)
        if (c.second) c.second();
}

int CRunGuard::Enter(std::function<void()> cancel)
{
    const int token = m_next++;
    m_cancels.emplace_back(token, std::move(cancel));
    // Depth 0 to 1 signals; a run nested inside another only raises the count.
    if (m_depth++ == 0) emit activeChanged(true);
    return token;
}

void CRunGuard::Leave(int token)
{
    std::erase_if(m_cancels, [token](const auto& c) { return c.first == token; });
    if (--m_depth == 0) emit activeChanged(false);
}

CRunScope::CRunScope(std::function<void()> cancel) : m_token(CRunGuard::Instance().Enter(std::move(cancel))) {}

CRunScope::~CRunScope() { CRunGuard::Instance().Leave(m_token); }
