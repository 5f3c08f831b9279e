// Statements for the await check, not compiled. It must name each line marked "refused" and
// no other: a conditional in an awaiting statement, however the statement is spread.

QCoro::Task<> refused(bool c, QString note)
{
    co_await write(c ? QStringLiteral("a") : QStringLiteral("b")); // refused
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

QCoro::Task<> passes(bool c, QString note)
{
    const QString value = c ? QStringLiteral("a") : QStringLiteral("b");
    co_await write(value);
    co_await write(QStringLiteral("is it? yes: no"));
    co_await write('?');
    co_await write(R"(raw ? text : "here")");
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
