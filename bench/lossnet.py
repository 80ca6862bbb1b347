"""Loss on the way to and from one name server address, made by nftables rules on the
input hook of the run's private network namespace: on loopback every datagram passes
input once, the question on its way to the server and the reply on its way back, so one
rule for each direction drops that share of the datagrams at random (numgen random mod
100). Only UDP to and from port 53 of that one address is touched; every other figure of
the run talks to another address and sees no loss."""

import shutil
import subprocess

import dnswire
import figures

TABLE = "dromble_bench_loss"
TYPE_SOA = 6
# How long the check waits for a reply that the rules must drop.
PROBE_SECONDS = 0.2


class LossUnavailable(Exception):
    """The rules cannot be set here; the text says why."""


def rules(address: str, to_server: int, to_client: int) -> str:
    """The nft script that replaces the table with one dropping `to_server` percent of the
    questions sent to port 53 of `address` and `to_client` percent of its replies; no
    table at all without loss; 100 percent drops every one. (Adding the table first makes
    deleting it safe when it is not there yet.)"""
    def share(percent: int) -> str:
        return "" if percent >= 100 else f"numgen random mod 100 < {percent} "

    lines = [f"add table ip {TABLE}", f"delete table ip {TABLE}"]
    drops = [f"ip {end} {address} udp {port} 53 {share(percent)}drop"
             for end, port, percent in (("daddr", "dport", to_server), ("saddr", "sport", to_client)) if percent]
    if drops:
        lines += [f"table ip {TABLE} {{", "    chain input {",
                  "        type filter hook input priority 0; policy accept;",
                  *(f"        {drop}" for drop in drops), "    }", "}"]
    return "\n".join(lines) + "\n"


def apply(address: str, to_server: int, to_client: int) -> None:
    """Sets the loss of `address` (percent of the datagrams each way); raises
    LossUnavailable where nft is missing or refuses."""
    nft = shutil.which("nft")
    if not nft:
        raise LossUnavailable("missing nft (scripts/deps bench installs nftables)")
    done = subprocess.run([nft, "-f", "-"], input=rules(address, to_server, to_client), text=True,
                          capture_output=True)
    if done.returncode != 0:
        raise LossUnavailable(f"nft refused the loss rules: {done.stderr.strip()}")


def check(address: str) -> None:
    """Shows that the rules drop here: with every question to `address` dropped, and
    then every reply from it, no reply comes; with no loss one does, and so it is left.
    LossUnavailable where the rules cannot be set, FigureFailed where they do not drop."""
    probe = dnswire.build_query(0x1055, "example.test", TYPE_SOA)
    for to_server, to_client in ((100, 0), (0, 100)):
        apply(address, to_server, to_client)
        if dnswire.exchange(address, probe, PROBE_SECONDS):
            raise figures.FigureFailed(f"a reply from {address} came through the rules dropping "
                                       f"{to_server}% of the questions and {to_client}% of the replies")
    apply(address, 0, 0)
    if not dnswire.exchange(address, probe, 2.0):
        raise figures.FigureFailed(f"no reply from {address} without loss rules")
