#!/usr/bin/env python3
"""Cable points of many stored time steps, each in its own local frame,
computed on a dask.distributed cluster.

A long simulation stores, for every time step, the points of a cable and the
frame and origin of the cable's local system at that step. Expressing every
step's points in its local system is one kestrovane.local_points call over
all steps at once: points (steps, n, 3), origins (steps, 3) and frames
(steps, 3, 3). On a cluster the steps are split into chunks, one call a
chunk, mapped over the workers. Every worker computes with the same
package build, so the result is bit for bit the single-process one.

Run it with the interpreter the package is installed in, for instance the
venv of the README (~/venv-kv/bin/python), whose --system-site-packages
also sees Debian's python3-dask and python3-distributed:

    # a throwaway cluster on this machine (two worker processes, loopback)
    ~/venv-kv/bin/python examples/python/cable_steps_on_dask.py
    # a running cluster: the scheduler's address
    ~/venv-kv/bin/python examples/python/cable_steps_on_dask.py --scheduler tcp://10.0.0.5:8786

Every worker needs the kestrovane package installed (the same version and
math mode: kestrovane.math_mode).
"""

import argparse

import numpy as np

import kestrovane as kv


def local_points(points, origins, frames):
    """points (steps, n, 3), origins (steps, 3), frames (steps, 3, 3) ->
    (steps, n, 3): each step's points in that step's local system. One
    worker process computes its chunk on one thread: the cluster's
    processes already fill the machine."""
    return kv.local_points(points, origins, frames, threads=1)


def _chunk(part):
    return local_points(*part)


def local_points_on_cluster(client, points, origins, frames, steps_per_task=64):
    """The same result as local_points, with chunks of steps run as tasks on
    the cluster behind `client`."""
    chunks = [(points[a:a + steps_per_task], origins[a:a + steps_per_task],
               frames[a:a + steps_per_task]) for a in range(0, points.shape[0], steps_per_task)]
    # Sent to the workers ahead of the tasks, so the task graph stays small.
    futures = client.map(_chunk, client.scatter(chunks), pure=False)
    return np.concatenate(client.gather(futures), axis=0)


def simulated_steps(steps, npoint, seed=0):
    """A stand-in for stored results: a cable drifting and turning over time."""
    rng = np.random.default_rng(seed)
    t = np.linspace(0.0, 1.0, npoint)
    base = np.stack([t * 100.0, np.sin(6.0 * t), np.zeros_like(t)], axis=-1)
    drift = rng.normal(scale=0.05, size=(steps, npoint, 3)).cumsum(axis=0)
    points = base[None] + drift
    origins = points[:, 0, :].copy()
    turn = np.zeros((steps, 3))
    turn[:, 2] = np.linspace(0.0, 2.0, steps)
    return points, origins, kv.rotation_matrix(turn)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://host:8786")
    ap.add_argument("--steps", type=int, default=2000)
    ap.add_argument("--points", type=int, default=1000)
    a = ap.parse_args()

    from dask.distributed import Client, LocalCluster

    points, origins, frames = simulated_steps(a.steps, a.points)
    if a.scheduler:
        client, cluster = Client(a.scheduler), None
    else:
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        result = local_points_on_cluster(client, points, origins, frames)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    same = np.array_equal(result.view(np.uint64), local_points(points, origins, frames).view(np.uint64))
    print("%d steps of %d points: bit-identical to one process: %s" % (a.steps, a.points, same))


if __name__ == "__main__":
    main()
