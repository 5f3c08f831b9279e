// Statements for the await check, not compiled. It must name each line marked "refused" and
// no other: a conditional in an awaiting statement, however the statement is spread.

QCoro::Task<> refused(bool c, QString note)
{
    co_await write(c ? QStringLiteral("a") : QStringLiteral("b")); // refused
    // The marker sits on the line that holds the conditional, one below the co_await, so the check
    // has to follow a statement across its line breaks up to the semicolon.
    co_await add(QStringLiteral("title"),
                 note.isEmpty() ? std::nullopt : std::optional<QString>(note), // refused
                 1);
    const QString s = c ? QString("x") : co_await read(); // refused
    const bool ok = (co_await ready()) ? true : false; // refused
    co_await Setting{c ? 1 : 2}; // refused
    emit done(co_await count(), c ? 1 : 2); // refused
    if (co_await ready(c ? 1 : 2)) { // refused
    }
}

// AWAIT_WRITE hides an await and PICK a conditional, so a line using one of them shows only half
// of what is refused. TWICE hides neither and must pass.
#define AWAIT_WRITE(text) co_await write(text)
#define AWAIT_EITHER(c, a, b) co_await write((c) ? (a) : (b)) // refused
#define PICK(c, a, b) ((c) ? (a) : (b))
#define TWICE(x) ((x) + (x))

QCoro::Task<> refusedBeyondBracesAndMacros(bool c, QString note)
{
    AWAIT_WRITE(c ? QStringLiteral("a") : QStringLiteral("b")); // refused
    AWAIT_WRITE(QStringLiteral("x")), total += c ? 1 : 2; // refused
    co_await write(PICK(c, QStringLiteral("a"), QStringLiteral("b"))); // refused
    Holder{c ? QStringLiteral("a") : note}.f(co_await read()); // refused
    // The semicolon in the lambda's body does not end the outer statement, so the conditional
    // before it and the await after it still belong together.
    Holder{c ? 1 : 2, [] { return 3; }}.f(co_await read()); // refused
    call(c ? note : QString(), [&] { return note; }, co_await read()); // refused
    call(c ? 1 : 2, [&](int x) mutable { return x; }, // refused
         co_await read());
    const QString s = std::vector<QString>{c ? note : QString()}.front() + co_await read(); // refused
    co_await Setting{c ? 1 : 2, co_await count()}; // refused
}

QCoro::Task<> passesBeyondBracesAndMacros(bool c, QString note)
{
    // The closing brace of a block ends what is inside: the conditional and the await after it are
    // separate statements, unlike with the initialiser braces above.
    if (c) {
        note = c ? QString() : note;
    }
    co_await write(note);
    try {
        note = c ? note : QString();
    } catch (...) {
        note = c ? QString() : note;
    }
    co_await write(note);
    {
        const int n = c ? 1 : 2;
    }
    co_await write(note);
    for (int i = 0; i < 2; ++i) {
        note += c ? QStringLiteral("a") : QStringLiteral("b");
    }
    AWAIT_WRITE(note);
    co_await write(TWICE(note));
    // The conditional belongs to a statement of the lambda's own body, which awaits nothing; only
    // the call around it awaits.
    call([&] { return c ? 1 : 2; }, co_await read());
    const QString picked = PICK(c, note, QString());
    const auto later = [c]() -> QCoro::Task<> { co_await write(QString()); };
}

QCoro::Task<> passes(bool c, QString note)
{
    const QString value = c ? QStringLiteral("a") : QStringLiteral("b");
    co_await write(value);
    co_await write(QStringLiteral("is it? yes: no"));
    co_await write('?');
    co_await write(R"(raw ? text : "here")");
    // The digit separator must not be read as opening a character literal, and the question mark
    // and colon stand in a comment.
    co_await log(1'000); // why? because: a comment
    /* co_await write(c ? 1 : 2); */
    if (c ? true : false)
        co_await write(value);
    while (note.isEmpty() ? c : !c) {
        co_await write(value);
    }
    co_await run([c] { return c ? 1 : 2; });
    const int n = c ? 1 : 2;
}
